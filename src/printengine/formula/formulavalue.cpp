/*
 * Implements the conversions, display text, equality and ordering of formula values. Dates, times
 * and date-times live as numbers in m_number (Julian day, seconds after midnight, day * 86400 +
 * seconds). The factories taking Qt types encode them, and toDate, toTime and toDateTime decode
 * them again. Arrays and ranges keep their elements in a shared, immutable list, and compareValues
 * and operator== work directly on this encoding.
 */
#include "printengine/formula/formulavalue.h"

#include <cmath>

namespace qv::pe {

namespace {
constexpr double secondsPerDay = 86400.0;
// Returned by reference from items() when a value has no list, so callers always receive a valid
// reference.
const QList<FormulaValue> noItems;
} // namespace

QString kindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::None: return QStringLiteral("no value");
    case ValueKind::Number: return QStringLiteral("number");
    case ValueKind::Currency: return QStringLiteral("currency");
    case ValueKind::Boolean: return QStringLiteral("boolean");
    case ValueKind::String: return QStringLiteral("string");
    case ValueKind::Date: return QStringLiteral("date");
    case ValueKind::Time: return QStringLiteral("time");
    case ValueKind::DateTime: return QStringLiteral("date-time");
    }
    // Reached only for values outside the enum.
    return {};
}

QString FormulaType::name() const
{
    QString n = kindName(kind);
    // Example: an array of dates is named "date array".
    if (array)
        n += QStringLiteral(" array");
    if (range)
        n += QStringLiteral(" range");
    return n;
}

FormulaValue FormulaValue::date(const QDate &d)
{
    // An invalid QDate becomes a null date rather than a day number.
    return d.isValid() ? dateFromDay(d.toJulianDay()) : null(ValueKind::Date);
}

FormulaValue FormulaValue::time(const QTime &t)
{
    // Milliseconds are kept as a fraction: 8:30:00.500 gives 30600.5.
    return t.isValid() ? timeFromSeconds(t.msecsSinceStartOfDay() / 1000.0) : null(ValueKind::Time);
}

FormulaValue FormulaValue::dateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return null(ValueKind::DateTime);
    // Example: 2000-01-01 8:30 gives 211813518600.
    return dateTimeFromSeconds(double(dt.date().toJulianDay()) * secondsPerDay + dt.time().msecsSinceStartOfDay() / 1000.0);
}

FormulaValue FormulaValue::array(ValueKind kind, QList<FormulaValue> items)
{
    FormulaValue v(kind, 0);
    v.m_array = true;
    // The list is moved into a shared const list, so copies of the value share it without copying
    // any elements.
    v.m_items = std::make_shared<const QList<FormulaValue>>(std::move(items));
    return v;
}

FormulaValue FormulaValue::range(const FormulaValue &low, const FormulaValue &high)
{
    // The kind is low's, widened when high is the broader one of a compatible pair: number to
    // currency, date to date-time. Any other mix keeps low's kind.
    ValueKind k = low.kind();
    if (k == ValueKind::Number && high.kind() == ValueKind::Currency)
        k = ValueKind::Currency;
    if (k == ValueKind::Date && high.kind() == ValueKind::DateTime)
        k = ValueKind::DateTime;
    FormulaValue v(k, 0);
    v.m_range = true;
    v.m_items = std::make_shared<const QList<FormulaValue>>(QList<FormulaValue>{low, high});
    return v;
}

FormulaValue FormulaValue::initial(FormulaType type)
{
    // Arrays start empty, date and time kinds null and strings empty. Number, Currency, Boolean
    // and None start at 0, which for Boolean reads as FALSE.
    if (type.array)
        return array(type.kind, {});
    switch (type.kind) {
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::DateTime:
        return null(type.kind);
    case ValueKind::String:
        return string(QString());
    default:
        return FormulaValue(type.kind, 0);
    }
}

FormulaValue FormulaValue::fromVariant(ValueKind kind, const QVariant &v)
{
    // Null and invalid variants both give a null of the field's kind. The default branch reads
    // String and None as text.
    if (v.isNull() || !v.isValid())
        return null(kind);
    switch (kind) {
    case ValueKind::Number: return number(v.toDouble());
    case ValueKind::Currency: return currency(v.toDouble());
    case ValueKind::Boolean: return boolean(v.toBool());
    case ValueKind::Date: return date(v.toDate());
    case ValueKind::Time: return time(v.toTime());
    case ValueKind::DateTime: return dateTime(v.toDateTime());
    default: return string(v.toString());
    }
}

QDate FormulaValue::toDate() const
{
    if (m_null)
        return {};
    // A date-time is divided back into days and floored: 211813518600 / 86400 = 2451545.35..., so
    // the day is 2451545.
    if (m_kind == ValueKind::DateTime)
        return QDate::fromJulianDay(qint64(std::floor(m_number / secondsPerDay)));
    return QDate::fromJulianDay(qint64(m_number));
}

QTime FormulaValue::toTime() const
{
    if (m_null)
        return {};
    const double s = m_kind == ValueKind::DateTime ? std::fmod(m_number, secondsPerDay) : m_number;
    // Rounding to milliseconds can reach 86400000 for a value just before midnight; the modulo
    // turns that into 0:00.
    return QTime::fromMSecsSinceStartOfDay(int(std::llround(s * 1000)) % 86400000);
}

QDateTime FormulaValue::toDateTime() const
{
    if (m_null)
        return {};
    // A date gets midnight as its time of day.
    if (m_kind == ValueKind::Date)
        return QDateTime(toDate(), QTime(0, 0));
    return QDateTime(toDate(), toTime());
}

const QList<FormulaValue> &FormulaValue::items() const
{
    return m_items ? *m_items : noItems;
}

QVariant FormulaValue::toVariant() const
{
    if (m_null)
        return {};
    // Elements are converted one by one, and null elements become null QVariants.
    if (m_array) {
        QVariantList l;
        for (const FormulaValue &v : items())
            l.append(v.toVariant());
        return l;
    }
    switch (m_kind) {
    case ValueKind::Number:
    case ValueKind::Currency: return m_number;
    // Booleans are stored as 1 or 0 in m_number.
    case ValueKind::Boolean: return m_number != 0;
    case ValueKind::String: return m_text;
    case ValueKind::Date: return toDate();
    case ValueKind::Time: return toTime();
    case ValueKind::DateTime: return toDateTime();
    case ValueKind::None: break;
    }
    return {};
}

QString FormulaValue::display() const
{
    // Ranges and arrays are checked before null. value() gives a default value, shown as "no
    // value", when an element is missing.
    if (m_range)
        return items().value(0).display() + QStringLiteral(" to ") + items().value(1).display();
    if (m_array) {
        QStringList parts;
        for (const FormulaValue &v : items())
            parts.append(v.display());
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (m_null)
        return QStringLiteral("null");
    switch (m_kind) {
    // Numbers show up to 15 significant digits; currency always shows two decimals, as in $12.50.
    case ValueKind::Number: return QString::number(m_number, 'g', 15);
    case ValueKind::Currency: return QLatin1Char('$') + QString::number(m_number, 'f', 2);
    case ValueKind::Boolean: return m_number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ValueKind::String: return QLatin1Char('"') + m_text + QLatin1Char('"');
    case ValueKind::Date: {
        const QDate d = toDate();
        return QStringLiteral("Date(%1,%2,%3)").arg(d.year()).arg(d.month()).arg(d.day());
    }
    case ValueKind::Time: return QStringLiteral("Time(%1)").arg(toTime().toString(QStringLiteral("H,m,s")));
    case ValueKind::DateTime: {
        const QDateTime dt = toDateTime();
        return QStringLiteral("DateTime(%1)").arg(dt.toString(QStringLiteral("yyyy,M,d,H,m,s")));
    }
    case ValueKind::None: break;
    }
    return QStringLiteral("no value");
}

bool FormulaValue::operator==(const FormulaValue &other) const
{
    // The kind and all three flags must match, so number 5 and currency 5 are unequal; two nulls
    // of the same kind are equal.
    if (m_kind != other.m_kind || m_null != other.m_null || m_array != other.m_array || m_range != other.m_range)
        return false;
    if (m_null)
        return true;
    if (m_array || m_range)
        return items() == other.items();
    if (m_kind == ValueKind::String)
        return m_text == other.m_text;
    return m_number == other.m_number;
}

int compareValues(const FormulaValue &a, const FormulaValue &b)
{
    // Only a's kind is checked; when it is String, b is read as text too.
    if (a.kind() == ValueKind::String)
        return a.text().compare(b.text());
    double x = a.toNumber(), y = b.toNumber();
    // A date is scaled to seconds at midnight before it meets a date-time. Example: Date 2451545
    // against DateTime 211813518600 compares 211813488000 with 211813518600, giving -1.
    if (a.kind() == ValueKind::Date && b.kind() == ValueKind::DateTime)
        x *= secondsPerDay;
    else if (a.kind() == ValueKind::DateTime && b.kind() == ValueKind::Date)
        y *= secondsPerDay;
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace qv::pe
