/*
 * Turns raw QVariants from a database driver or from saved rows into typed FormulaValues.
 * sourceValue dispatches on the slot's ValueKind and parses ISO texts and number texts by hand
 * into Julian days and seconds; anything unreadable becomes a null of the wanted kind.
 * fieldValueKind and slotKinds choose that kind from a report field's type when the caller gives
 * none.
 */
#include "printengine/job/sourcevalue.h"

#include "printengine/job/recordsource.h"

#include <QDate>
#include <QDateTime>
#include <QStringView>
#include <QTime>

namespace qv::pe {

namespace {

constexpr double secondsPerDay = 86400.0;

//! The number of \a count digits at \a at, or -1.
int digits(QStringView text, qsizetype at, int count)
{
    // A text too short gives -1, so callers can test the digits before they read the separators
    // between them.
    if (text.size() < at + count)
        return -1;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        // Accepts digits only, with no sign or space: "2024" gives 2024 and "20a4" gives -1.
        n = n * 10 + (c - u'0');
    }
    return n;
}

//! "yyyy-MM-dd" at the start of \a text: its Julian day, or -1.
qint64 isoDay(QStringView text)
{
    const int y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
    // The digit tests come first, so text[4] and text[7] are read only once the text has ten
    // characters. QDate::isValid rejects days such as 2023-02-30.
    if (y < 1 || m < 1 || d < 1 || text[4] != u'-' || text[7] != u'-' || !QDate::isValid(y, m, d))
        return -1;
    return QDate(y, m, d).toJulianDay();
}

//! "HH:mm[:ss[.zzz]]" at \a at of \a text: seconds after midnight, or -1.
double isoSeconds(QStringView text, qsizetype at)
{
    const int h = digits(text, at, 2), mi = digits(text, at + 3, 2);
    // Hours must be 0..23 and minutes 0..59. Valid minutes prove the text is long enough to read
    // the colon at position 2.
    if (h < 0 || mi < 0 || h > 23 || mi > 59 || text[at + 2] != u':')
        return -1;
    double s = h * 3600 + mi * 60;
    // Anything after "HH:mm" must be ":ss". For example, "10:30:15" gives 36000 + 1800 + 15 =
    // 37815 seconds.
    if (text.size() > at + 5) {
        const int sec = digits(text, at + 6, 2);
        if (text[at + 5] != u':' || sec < 0 || sec > 59)
            return -1;
        s += sec;
        // A fraction counts only as "." followed by three digits. Other trailing text is ignored,
        // so "10:30:15.5" still gives 37815.
        if (text.size() > at + 9 && text[at + 8] == u'.') {
            const int ms = digits(text, at + 9, 3);
            if (ms >= 0)
                s += ms / 1000.0;
        }
    }
    return s;
}

bool isTrueText(QStringView text)
{
    // Accepts t, true, y or yes in any case, or any number text that is not zero: "2" is true, and
    // "0", "no" and "f" are false.
    const QStringView t = text.trimmed();
    return t.compare(u"t", Qt::CaseInsensitive) == 0 || t.compare(u"true", Qt::CaseInsensitive) == 0
           || t.compare(u"y", Qt::CaseInsensitive) == 0 || t.compare(u"yes", Qt::CaseInsensitive) == 0
           || (!t.isEmpty() && t.toDouble() != 0);
}

// Reads a date from a date, from the date part of a date-time, or from the first ten characters of
// an ISO text; text after them is ignored.
FormulaValue dateValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: return FormulaValue::date(value.toDate());
    case QMetaType::QDateTime: return FormulaValue::date(value.toDateTime().date());
    case QMetaType::QString: {
        const qint64 day = isoDay(QStringView(*static_cast<const QString *>(value.constData())));
        return day < 0 ? FormulaValue::null(ValueKind::Date) : FormulaValue::dateFromDay(day);
    }
    // Numbers, booleans and other variants give a null date.
    default: return FormulaValue::null(ValueKind::Date);
    }
}

FormulaValue dateTimeValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: return FormulaValue::dateTime(value.toDateTime());
    // A plain date becomes midnight of that day: its Julian day times 86400 seconds.
    case QMetaType::QDate: return FormulaValue::dateTimeFromSeconds(double(value.toDate().toJulianDay()) * secondsPerDay);
    case QMetaType::QString: {
        const QStringView text(*static_cast<const QString *>(value.constData()));
        const qint64 day = isoDay(text);
        if (day < 0)
            return FormulaValue::null(ValueKind::DateTime);
        double seconds = 0;
        // After the date only " " or "T" and a valid time may follow. For example,
        // "2024-01-07T10:30" gives day * 86400 + 37800.
        if (text.size() > 10) {
            if (text[10] != u' ' && text[10] != u'T')
                return FormulaValue::null(ValueKind::DateTime);
            seconds = isoSeconds(text, 11);
            if (seconds < 0)
                return FormulaValue::null(ValueKind::DateTime);
        }
        return FormulaValue::dateTimeFromSeconds(double(day) * secondsPerDay + seconds);
    }
    default: return FormulaValue::null(ValueKind::DateTime);
    }
}

FormulaValue timeValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QTime: return FormulaValue::time(value.toTime());
    case QMetaType::QDateTime: return FormulaValue::time(value.toDateTime().time());
    case QMetaType::QString: {
        const double seconds = isoSeconds(QStringView(*static_cast<const QString *>(value.constData())), 0);
        return seconds < 0 ? FormulaValue::null(ValueKind::Time) : FormulaValue::timeFromSeconds(seconds);
    }
    default: return FormulaValue::null(ValueKind::Time);
    }
}

FormulaValue numberValue(ValueKind kind, const QVariant &value)
{
    double n = 0;
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        // A number text is trimmed first. A text that does not parse as a whole gives null, not 0.
        n = static_cast<const QString *>(value.constData())->trimmed().toDouble(&ok);
        if (!ok)
            return FormulaValue::null(kind);
    } else {
        n = value.toDouble();
    }
    return kind == ValueKind::Currency ? FormulaValue::currency(n) : FormulaValue::number(n);
}

} // namespace

ValueKind fieldValueKind(FieldType type)
{
    switch (type) {
    case FieldType::Number: return ValueKind::Number;
    case FieldType::Currency: return ValueKind::Currency;
    case FieldType::Boolean: return ValueKind::Boolean;
    case FieldType::Date: return ValueKind::Date;
    case FieldType::Time: return ValueKind::Time;
    case FieldType::DateTime: return ValueKind::DateTime;
    case FieldType::String:
    case FieldType::Memo: return ValueKind::String;
    }
    // Reached only for a value outside the listed enumerators; such a value is read as text.
    return ValueKind::String;
}

FormulaValue sourceValue(ValueKind kind, const QVariant &value)
{
    // The null test comes first, so each parser below sees only values that are present.
    if (value.isNull())
        return FormulaValue::null(kind);
    switch (kind) {
    case ValueKind::Number:
    case ValueKind::Currency: return numberValue(kind, value);
    case ValueKind::Boolean:
        if (value.typeId() == QMetaType::QString)
            return FormulaValue::boolean(isTrueText(*static_cast<const QString *>(value.constData())));
        // Non-text values use QVariant::toBool, so the number 0 is false and any other number is
        // true.
        return FormulaValue::boolean(value.toBool());
    case ValueKind::Date: return dateValue(value);
    case ValueKind::DateTime: return dateTimeValue(value);
    case ValueKind::Time: return timeValue(value);
    // String and any other kind take the variant's text.
    default: return FormulaValue::string(value.toString());
    }
}

std::vector<ValueKind> slotKinds(const ReportDefinition &report, const std::vector<SourceField> &fields,
                                 std::vector<ValueKind> kinds)
{
    // Kinds given one per slot are used as they are. A list of any other length is discarded and
    // rebuilt from the field types.
    if (kinds.size() == fields.size())
        return kinds;
    kinds.assign(fields.size(), ValueKind::String);
    for (size_t i = 0; i < fields.size(); ++i) {
        const SourceField &s = fields[i];
        // The bounds checks keep a slot with table -1, or with a field out of range, as String.
        if (s.table >= 0 && s.table < report.tables.size() && s.field >= 0 && s.field < report.tables[s.table].fields.size())
            kinds[i] = fieldValueKind(report.tables[s.table].fields[s.field].type);
    }
    return kinds;
}

} // namespace qv::pe
