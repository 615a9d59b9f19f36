/*
 * Holds the table of built-in functions and computes the pure ones. forms() finds every overload
 * of a name in functionForms, and isPure() and isSummary() sort ids by their place in the
 * enumeration. call() receives a chosen form with its already evaluated arguments and gives back
 * either the result or an error text. defaultText() gives the text of a value, used by ToText and
 * by the evaluator's concatenation. The tables are constant, so calls share no state.
 */
#include "printengine/formula/formulafunctions.h"

#include <cmath>
#include <string_view>

namespace qv::pe {

namespace {

constexpr double secondsPerDay = 86400.0;

// Each overload is one entry: its id, the name that forms() matches case-insensitively, one letter
// per argument and a result letter. call() tells the overloads of one id apart by comparing the
// argument letters, so a new entry needs matching handling there. The macro gives each summary its
// four argument lists.
const FunctionForm functionForms[] = {
    {FunctionId::Date, "Date", "nnn", 'd'},
    {FunctionId::Date, "Date", "m", 'd'},
    {FunctionId::Time, "Time", "nnn", 't'},
    {FunctionId::Time, "Time", "m", 't'},
    {FunctionId::DateTime, "DateTime", "nnnnnn", 'm'},
    {FunctionId::DateTime, "DateTime", "dt", 'm'},
    {FunctionId::DateTime, "DateTime", "d", 'm'},
    {FunctionId::Year, "Year", "e", 'n'},
    {FunctionId::Month, "Month", "e", 'n'},
    {FunctionId::Day, "Day", "e", 'n'},
    {FunctionId::Hour, "Hour", "t", 'n'},
    {FunctionId::Hour, "Hour", "m", 'n'},
    {FunctionId::Minute, "Minute", "t", 'n'},
    {FunctionId::Minute, "Minute", "m", 'n'},
    {FunctionId::Second, "Second", "t", 'n'},
    {FunctionId::Second, "Second", "m", 'n'},
    {FunctionId::DayOfWeek, "DayOfWeek", "e", 'n'},
    {FunctionId::DateAdd, "DateAdd", "sne", 'm'},
    {FunctionId::DateDiff, "DateDiff", "see", 'n'},
    {FunctionId::ToText, "ToText", "a", 's'},
    {FunctionId::ToText, "ToText", "nn", 's'},
    {FunctionId::ToText, "ToText", "nns", 's'},
    {FunctionId::ToText, "ToText", "nnss", 's'},
    {FunctionId::ToText, "ToText", "ns", 's'},
    {FunctionId::ToText, "ToText", "nsn", 's'},
    {FunctionId::ToText, "ToText", "es", 's'},
    {FunctionId::ToText, "ToText", "ts", 's'},
    {FunctionId::ToText, "ToText", "bss", 's'},
    {FunctionId::Remainder, "Remainder", "nn", 'n'},
    {FunctionId::Round, "Round", "n", '1'},
    {FunctionId::Round, "Round", "nn", '1'},
    {FunctionId::Truncate, "Truncate", "n", '1'},
    {FunctionId::Truncate, "Truncate", "nn", '1'},
    {FunctionId::Abs, "Abs", "n", '1'},
    {FunctionId::ToNumber, "ToNumber", "s", 'n'},
    {FunctionId::ToNumber, "ToNumber", "b", 'n'},
    {FunctionId::ToNumber, "ToNumber", "n", 'n'},
    {FunctionId::UpperCase, "UpperCase", "s", 's'},
    {FunctionId::LowerCase, "LowerCase", "s", 's'},
    {FunctionId::Length, "Length", "s", 'n'},
    {FunctionId::Trim, "Trim", "s", 's'},
    {FunctionId::TrimLeft, "TrimLeft", "s", 's'},
    {FunctionId::TrimRight, "TrimRight", "s", 's'},
    {FunctionId::Left, "Left", "sn", 's'},
    {FunctionId::Right, "Right", "sn", 's'},
    {FunctionId::Mid, "Mid", "sn", 's'},
    {FunctionId::Mid, "Mid", "snn", 's'},
    {FunctionId::InStr, "InStr", "ss", 'n'},
    {FunctionId::InStr, "InStr", "nss", 'n'},
    {FunctionId::Replace, "Replace", "sss", 's'},
    {FunctionId::IsNull, "IsNull", "a", 'b'},
    {FunctionId::CurrentDate, "CurrentDate", "", 'd'},
    {FunctionId::CurrentDateTime, "CurrentDateTime", "", 'm'},
    {FunctionId::CurrentTime, "CurrentTime", "", 't'},
    {FunctionId::PageNumber, "PageNumber", "", 'n'},
    {FunctionId::TotalPageCount, "TotalPageCount", "", 'n'},
    {FunctionId::RecordNumber, "RecordNumber", "", 'n'},
    {FunctionId::GroupName, "GroupName", "r", 's'},
    {FunctionId::GroupName, "GroupName", "rc", 's'},
#define QV_SUMMARY(id, result)                                                                                     \
    {FunctionId::id, #id, "r", result}, {FunctionId::id, #id, "rr", result}, {FunctionId::id, #id, "rrc", result}, \
        {FunctionId::id, #id, "rc", result}
    QV_SUMMARY(Sum, 'u'),
    QV_SUMMARY(Count, 'n'),
    QV_SUMMARY(DistinctCount, 'n'),
    QV_SUMMARY(Average, 'u'),
    QV_SUMMARY(Minimum, '1'),
    QV_SUMMARY(Maximum, '1'),
    QV_SUMMARY(Variance, 'n'),
    QV_SUMMARY(PopulationVariance, 'n'),
    QV_SUMMARY(StdDev, 'n'),
    QV_SUMMARY(PopulationStdDev, 'n'),
#undef QV_SUMMARY
};

// The names that isConditionName() accepts, compared case-insensitively.
const char *const conditionNames[] = {
    "Daily", "Weekly", "BiWeekly", "SemiMonthly", "Monthly", "Quarterly", "SemiAnnually", "Annually",
    "As String", "Change to Yes", "Change to No", "Every Yes", "Every No", "Next is Yes", "Next is No",
};

// Rounds halves away from zero at \a decimals places by scaling with 10^decimals: 0.25 at one
// place scales to 2.5, rounds to 3 and gives 0.3. Negative places round to tens, hundreds and so
// on.
double roundHalfAway(double x, int decimals)
{
    const double f = std::pow(10.0, decimals);
    const double scaled = x * f;
    // From 2^52 up a double holds no fraction, so there is nothing to round; an infinite scale is
    // treated the same, and \a x comes back as it was.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 0x1p52) // no fraction left to round
        return x;
    return std::round(scaled) / f;
}

//! \a x with \a decimals decimals, \a thousands between groups of three
//! digits and \a point as the decimal point; at least \a minDigits integer digits.
QString formatNumber(double x, int decimals, const QString &thousands, const QString &point, int minDigits = 1)
{
    decimals = qBound(0, decimals, 15);
    // Rounded first, so the sign and digits below come from the value as shown: -0.004 at two
    // places prints 0.00 with no minus.
    x = roundHalfAway(x, decimals);
    const bool negative = x < 0;
    QString digits = QString::number(std::fabs(x), 'f', decimals);
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    const QString fraction = digits.section(QLatin1Char('.'), 1);
    // Leading zeros are added up to \a minDigits, so 7 with 3 gives 007. With 0, a lone 0 is
    // dropped, so 0.5 at two places prints .50.
    while (intPart.size() < minDigits)
        intPart.prepend(QLatin1Char('0'));
    if (minDigits == 0 && intPart == QLatin1String("0"))
        intPart.clear();
    // Separators go in from the right every three digits: 1234567 takes them before position 4 and
    // then 1, giving 1,234,567.
    if (!thousands.isEmpty())
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, thousands);
    QString out = intPart;
    if (decimals > 0)
        out += point + fraction;
    if (negative && (x != 0))
        out.prepend(QLatin1Char('-'));
    return out;
}

//! A number format such as "000", "#,##0.00": the 0s before the point give
//! the least number of integer digits, a comma asks for thousands
//! separators, the digits after the point give the decimals.
QString formatWithPattern(double x, const QString &pattern, int decimals)
{
    // "#,##0.00" asks for at least one integer digit, comma separators and two decimals; "000"
    // asks for three digits and no decimals. A comma anywhere before the point turns separators
    // on, and the point is always ".".
    const QString intPattern = pattern.section(QLatin1Char('.'), 0, 0);
    const QString fracPattern = pattern.section(QLatin1Char('.'), 1);
    const int minDigits = int(intPattern.count(QLatin1Char('0')));
    // A caller's decimals of 0 or more override the pattern's.
    if (decimals < 0)
        decimals = int(fracPattern.size());
    return formatNumber(x, decimals, intPattern.contains(QLatin1Char(',')) ? QStringLiteral(",") : QString(),
                        QStringLiteral("."), minDigits);
}

QDate dateOf(const FormulaValue &v) { return v.toDate(); }

FormulaValue dateOrDateTime(const QDateTime &dt) { return FormulaValue::dateTime(dt); }

} // namespace

// Every overload of the name in table order, found by a linear case-insensitive scan; an unknown
// name gives an empty list. The pointers refer to the constant table.
std::vector<const FunctionForm *> FormulaFunctions::forms(const QString &lowerName)
{
    std::vector<const FunctionForm *> out;
    for (const FunctionForm &f : functionForms)
        if (lowerName.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            out.push_back(&f);
    return out;
}

bool FormulaFunctions::isPure(FunctionId id)
{
    // Relies on the enumeration's order: every id before CurrentDate counts as pure.
    return id < FunctionId::CurrentDate;
}

bool FormulaFunctions::isSummary(FunctionId id)
{
    // Likewise, every id from GroupName on counts as a summary.
    return id >= FunctionId::GroupName;
}

bool FormulaFunctions::isConditionName(const QString &name)
{
    for (const char *c : conditionNames)
        if (name.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString FormulaFunctions::defaultText(const FormulaValue &v)
{
    if (v.isNull())
        return QString();
    switch (v.kind()) {
    // Two decimals with comma groups: 1234.5 gives 1,234.50.
    case ValueKind::Number: return formatNumber(v.toNumber(), 2, QStringLiteral(","), QStringLiteral("."));
    case ValueKind::Currency: {
        const double x = v.toNumber();
        const QString t = formatNumber(std::fabs(x), 2, QStringLiteral(","), QStringLiteral("."));
        // The minus goes before the $, and a negative that rounds to 0.00 shows none: -1234.5
        // gives -$1,234.50, and -0.001 gives $0.00.
        return x < 0 && t != QLatin1String("0.00") ? QStringLiteral("-$") + t : QStringLiteral("$") + t;
    }
    case ValueKind::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ValueKind::String: return v.text();
    case ValueKind::Date: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ValueKind::Time: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case ValueKind::DateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case ValueKind::None: break;
    }
    return QString();
}

bool FormulaFunctions::call(const FunctionForm &form, const FormulaValue *a, int count, FormulaValue &result,
                            QString &error)
{
    // The argument letters of the chosen form, compared below to tell overloads of one id apart;
    // \a a holds \a count evaluated arguments.
    const std::string_view args(form.args);
    auto num = [&](int i) { return a[i].toNumber(); };
    // Whole-number arguments are truncated toward zero and must be finite and within 1e9 either
    // way, so the int conversion cannot overflow: 3.9 gives 3, and 1e12 fails with the function's
    // name.
    auto integral = [&](int i, int &out) {
        const double v = std::trunc(num(i));
        if (!std::isfinite(v) || std::fabs(v) > 1e9) {
            error = QStringLiteral("%1 is out of range for %2.").arg(num(i)).arg(QLatin1String(form.name));
            return false;
        }
        out = int(v);
        return true;
    };
    switch (form.id) {
    case FunctionId::Date: {
        if (args == "m") {
            result = FormulaValue::date(a[0].toDate());
            return true;
        }
        int y, m, d;
        if (!integral(0, y) || !integral(1, m) || !integral(2, d))
            return false;
        // All three parts zero give the null date rather than an error.
        if (y == 0 && m == 0 && d == 0) {
            result = FormulaValue::null(ValueKind::Date); // the null date
            return true;
        }
        // QDate rejects impossible parts such as month 13, and a valid date must also pass
        // inCalendar().
        const QDate date(y, m, d);
        if (!date.isValid() || !FormulaValue::inCalendar(double(date.toJulianDay()))) {
            error = QStringLiteral("Date(%1,%2,%3) is not a valid date.").arg(y).arg(m).arg(d);
            return false;
        }
        result = FormulaValue::date(date);
        return true;
    }
    case FunctionId::Time: {
        if (args == "m") {
            result = FormulaValue::time(a[0].toTime());
            return true;
        }
        int h, m, s;
        if (!integral(0, h) || !integral(1, m) || !integral(2, s))
            return false;
        // Hour 24 or minute 60 fails here.
        if (!QTime::isValid(h, m, s)) {
            error = QStringLiteral("Time(%1,%2,%3) is not a valid time.").arg(h).arg(m).arg(s);
            return false;
        }
        result = FormulaValue::time(QTime(h, m, s));
        return true;
    }
    case FunctionId::DateTime: {
        if (args == "dt") {
            result = FormulaValue::dateTime(QDateTime(a[0].toDate(), a[1].toTime()));
            return true;
        }
        // A date alone becomes a date-time at midnight.
        if (args == "d") {
            result = FormulaValue::dateTime(QDateTime(a[0].toDate(), QTime(0, 0)));
            return true;
        }
        int v[6];
        for (int i = 0; i < 6; ++i)
            if (!integral(i, v[i]))
                return false;
        // All six parts zero give the null date-time, as Date does.
        if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0 && v[4] == 0 && v[5] == 0) {
            result = FormulaValue::null(ValueKind::DateTime);
            return true;
        }
        const QDate d(v[0], v[1], v[2]);
        if (!d.isValid() || !FormulaValue::inCalendar(double(d.toJulianDay())) || !QTime::isValid(v[3], v[4], v[5])) {
            error = QStringLiteral("DateTime(%1,%2,%3,%4,%5,%6) is not a valid date-time.")
                        .arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]).arg(v[4]).arg(v[5]);
            return false;
        }
        result = FormulaValue::dateTime(QDateTime(d, QTime(v[3], v[4], v[5])));
        return true;
    }
    case FunctionId::Year: result = FormulaValue::number(dateOf(a[0]).year()); return true;
    case FunctionId::Month: result = FormulaValue::number(dateOf(a[0]).month()); return true;
    case FunctionId::Day: result = FormulaValue::number(dateOf(a[0]).day()); return true;
    case FunctionId::Hour: result = FormulaValue::number(a[0].toTime().hour()); return true;
    case FunctionId::Minute: result = FormulaValue::number(a[0].toTime().minute()); return true;
    case FunctionId::Second: result = FormulaValue::number(a[0].toTime().second()); return true;
    // QDate numbers Monday 1 to Sunday 7; % 7 + 1 turns that into Sunday 1, Monday 2, up to
    // Saturday 7.
    case FunctionId::DayOfWeek: result = FormulaValue::number(dateOf(a[0]).dayOfWeek() % 7 + 1); return true;
    case FunctionId::DateAdd: {
        // Intervals are matched in lower case, so "YYYY" works as "yyyy".
        const QString interval = a[0].text().toLower();
        int n;
        if (!integral(1, n))
            return false;
        const QDateTime dt = a[2].toDateTime();
        // Checked before adding: QDateTime wraps silently far outside the calendar.
        constexpr qint64 firstDay = FormulaValue::firstDay, lastDay = FormulaValue::lastDay;
        const auto outside = [&](qint64 julianDay) {
            if (FormulaValue::inCalendar(double(julianDay)))
                return false;
            error = QStringLiteral("The date lies outside the calendar.");
            return true;
        };
        const auto monthsOutside = [&](qint64 months) {
            // Months counted from year 0: year * 12 + month - 1 plus the months added. Indexes
            // from 12 up to 119999 cover years 1 to 9999 and are checked as firstDay; any other
            // index is checked as lastDay + 1. For example, month 12 of year 9999 plus one month
            // gives index 120000.
            const qint64 index = qint64(dt.date().year()) * 12 + dt.date().month() - 1 + months;
            return outside(index >= 12 && index < 10000 * 12 ? firstDay : lastDay + 1);
        };
        const qint64 day = dt.date().toJulianDay();
        QDateTime r;
        if (interval == QLatin1String("yyyy")) {
            if (monthsOutside(12 * qint64(n)))
                return false;
            r = dt.addYears(n);
        } else if (interval == QLatin1String("q") || interval == QLatin1String("m")) {
            const qint64 months = (interval == QLatin1String("q") ? 3 : 1) * qint64(n);
            if (monthsOutside(months))
                return false;
            r = dt.addMonths(int(months));
        } else if (interval == QLatin1String("d") || interval == QLatin1String("y") || interval == QLatin1String("w")
                   || interval == QLatin1String("ww")) {
            const qint64 days = (interval == QLatin1String("ww") ? 7 : 1) * qint64(n);
            if (outside(day + days))
                return false;
            r = dt.addDays(days);
        } else if (interval == QLatin1String("h") || interval == QLatin1String("n") || interval == QLatin1String("s")) {
            const qint64 secs = (interval == QLatin1String("h") ? 3600 : interval == QLatin1String("n") ? 60 : 1) * qint64(n);
            // Seconds from midnight after the addition, turned into a day offset that rounds down:
            // t = -1 divides to 0, and the negative remainder takes off 1 more, giving the day
            // before.
            const qint64 t = secs + QTime(0, 0).secsTo(dt.time());
            if (outside(day + t / 86400 - (t % 86400 < 0 ? 1 : 0)))
                return false;
            r = dt.addSecs(secs);
        } else {
            error = QStringLiteral("\"%1\" is not an interval; use \"yyyy\", \"q\", \"m\", \"ww\", \"d\", \"h\", \"n\" or \"s\".")
                        .arg(a[0].text());
            return false;
        }
        // The result is checked again after adding, and it is always a date-time, even when a date
        // was given.
        if (!r.isValid() || outside(r.date().toJulianDay()))
            return false;
        result = dateOrDateTime(r);
        return true;
    }
    case FunctionId::DateDiff: {
        const QString interval = a[0].text().toLower();
        const QDateTime x = a[1].toDateTime(), y = a[2].toDateTime();
        // Days compare the calendar dates only and ignore the times; seconds come from both values
        // taken as date-times, rounded to whole seconds.
        const qint64 days = x.date().daysTo(y.date());
        const qint64 secs = qint64(std::llround((FormulaValue::dateTime(y).toNumber() - FormulaValue::dateTime(x).toNumber())));
        double r;
        // "yyyy", "q" and "m" count boundaries crossed, not full periods: from month 12 of one
        // year to month 1 of the next is 1 year, 1 quarter and 1 month. Weeks, hours and minutes
        // use integer division toward zero, so 7199 seconds is 1 hour and -90 seconds is -1
        // minute.
        if (interval == QLatin1String("yyyy"))
            r = y.date().year() - x.date().year();
        else if (interval == QLatin1String("q"))
            r = (y.date().year() * 4 + (y.date().month() - 1) / 3) - (x.date().year() * 4 + (x.date().month() - 1) / 3);
        else if (interval == QLatin1String("m"))
            r = (y.date().year() * 12 + y.date().month()) - (x.date().year() * 12 + x.date().month());
        else if (interval == QLatin1String("d") || interval == QLatin1String("y"))
            r = double(days);
        else if (interval == QLatin1String("ww") || interval == QLatin1String("w"))
            r = double(days / 7);
        else if (interval == QLatin1String("h"))
            r = double(secs / 3600);
        else if (interval == QLatin1String("n"))
            r = double(secs / 60);
        else if (interval == QLatin1String("s"))
            r = double(secs);
        else {
            error = QStringLiteral("\"%1\" is not an interval; use \"yyyy\", \"q\", \"m\", \"ww\", \"d\", \"h\", \"n\" or \"s\".")
                        .arg(a[0].text());
            return false;
        }
        result = FormulaValue::number(r);
        return true;
    }
    case FunctionId::ToText: {
        // The "a" form uses defaultText(), so any value prints as concatenation prints it.
        if (args == "a") {
            result = FormulaValue::string(defaultText(a[0]));
        } else if (args == "nn" || args == "nns" || args == "nnss") {
            int decimals;
            if (!integral(1, decimals))
                return false;
            // Separator and point default to "," and "."; an empty separator gives no grouping.
            // ToText(1234.567, 2) is 1,234.57, and with "" as third argument it is 1234.57.
            result = FormulaValue::string(formatNumber(num(0), decimals, count > 2 ? a[2].text() : QStringLiteral(","),
                                                       count > 3 ? a[3].text() : QStringLiteral(".")));
        } else if (args == "ns" || args == "nsn") {
            int decimals = -1;
            if (count > 2 && !integral(2, decimals))
                return false;
            // The pattern forms take their decimals from the pattern unless a third argument gives
            // them.
            result = FormulaValue::string(formatWithPattern(num(0), a[1].text(), decimals));
        } else if (args == "es") {
            // Dates and date-times are formatted with Qt's date format syntax from the given text.
            result = FormulaValue::string(a[0].kind() == ValueKind::Date ? a[0].toDate().toString(a[1].text())
                                                                          : a[0].toDateTime().toString(a[1].text()));
        } else if (args == "ts") {
            result = FormulaValue::string(a[0].toTime().toString(a[1].text()));
        } else { // bss: the texts for true and false
            result = FormulaValue::string(a[0].toBool() ? a[1].text() : a[2].text());
        }
        return true;
    }
    case FunctionId::Remainder:
        if (num(1) == 0) {
            error = QStringLiteral("Division by zero.");
            return false;
        }
        // fmod keeps the dividend's sign: Remainder(-7, 3) is -1.
        result = FormulaValue::number(std::fmod(num(0), num(1)));
        return true;
    case FunctionId::Round:
    case FunctionId::Truncate: {
        int decimals = 0;
        if (count > 1 && !integral(1, decimals))
            return false;
        // Places are clamped to -15..15. Truncate scales, cuts toward zero and scales back: 1.99
        // at one place gives 19.9, then 19, then 1.9. A currency argument stays currency.
        decimals = qBound(-15, decimals, 15);
        const double f = std::pow(10.0, decimals);
        const double r = form.id == FunctionId::Round ? roundHalfAway(num(0), decimals) : std::trunc(num(0) * f) / f;
        result = a[0].kind() == ValueKind::Currency ? FormulaValue::currency(r) : FormulaValue::number(r);
        return true;
    }
    case FunctionId::Abs:
        result = a[0].kind() == ValueKind::Currency ? FormulaValue::currency(std::fabs(num(0)))
                                                    : FormulaValue::number(std::fabs(num(0)));
        return true;
    case FunctionId::ToNumber: {
        // Numbers and booleans go through toNumber() as they are; only text is parsed.
        if (a[0].kind() != ValueKind::String) {
            result = FormulaValue::number(num(0));
            return true;
        }
        bool ok = false;
        // Surrounding space is trimmed and every comma removed before parsing, so "1,234.5" reads
        // as 1234.5. Infinite results are refused, and the message quotes at most 40 characters.
        QString t = a[0].text().trimmed();
        t.remove(QLatin1Char(','));
        const double v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            error = QStringLiteral("ToNumber: \"%1\" is not a number.").arg(a[0].text().left(40));
            return false;
        }
        result = FormulaValue::number(v);
        return true;
    }
    case FunctionId::UpperCase: result = FormulaValue::string(a[0].text().toUpper()); return true;
    case FunctionId::LowerCase: result = FormulaValue::string(a[0].text().toLower()); return true;
    case FunctionId::Length: result = FormulaValue::number(double(a[0].text().size())); return true;
    case FunctionId::Trim: result = FormulaValue::string(a[0].text().trimmed()); return true;
    case FunctionId::TrimLeft: {
        const QString &s = a[0].text();
        qsizetype i = 0;
        // QChar::isSpace decides what counts as blank here and in TrimRight.
        while (i < s.size() && s[i].isSpace())
            ++i;
        result = FormulaValue::string(s.mid(i));
        return true;
    }
    case FunctionId::TrimRight: {
        const QString &s = a[0].text();
        qsizetype i = s.size();
        while (i > 0 && s[i - 1].isSpace())
            --i;
        result = FormulaValue::string(s.left(i));
        return true;
    }
    case FunctionId::Left:
    case FunctionId::Right: {
        int n;
        if (!integral(1, n))
            return false;
        // A negative count takes nothing.
        n = qMax(0, n);
        result = FormulaValue::string(form.id == FunctionId::Left ? a[0].text().left(n) : a[0].text().right(n));
        return true;
    }
    case FunctionId::Mid: {
        int start, len = -1;
        if (!integral(1, start) || (count > 2 && !integral(2, len)))
            return false;
        if (start < 1) {
            error = QStringLiteral("Mid: the start %1 must be 1 or more.").arg(start);
            return false;
        }
        // The start is 1-based and the length optional: Mid("abcdef", 2, 3) is "bcd", and
        // Mid("abcdef", 2) is "bcdef". A negative length gives empty text.
        result = FormulaValue::string(a[0].text().mid(start - 1, count > 2 ? qMax(0, len) : -1));
        return true;
    }
    case FunctionId::InStr: {
        int start = 1;
        // The three-argument form starts with the position, which moves both texts one slot along.
        const int s = count == 3 ? 1 : 0;
        if (count == 3 && !integral(0, start))
            return false;
        if (start < 1) {
            error = QStringLiteral("InStr: the start %1 must be 1 or more.").arg(start);
            return false;
        }
        // The result is 1-based, and 0 when the text is not found: InStr("abcabc", "c") is 3, and
        // InStr(4, "abcabc", "c") is 6.
        result = FormulaValue::number(double(a[s].text().indexOf(a[s + 1].text(), start - 1) + 1));
        return true;
    }
    case FunctionId::Replace:
        // An empty search text leaves the text unchanged.
        if (a[1].text().isEmpty()) {
            result = a[0];
            return true;
        }
        // Bounded by the count of (possibly overlapping) matches.
        if (a[2].text().size() > a[1].text().size()
            && a[0].text().count(a[1].text()) * (a[2].text().size() - a[1].text().size()) + a[0].text().size()
                   > maxTextLength) {
            error = QStringLiteral("The text would be longer than %1 characters.").arg(maxTextLength);
            return false;
        }
        // Matches are replaced left to right without overlap: "aaaa" with "aa" becoming "xyz"
        // gives "xyzxyz", 6 characters. The check above counted 3 overlapping matches and allowed
        // for 7.
        result = FormulaValue::string(QString(a[0].text()).replace(a[1].text(), a[2].text()));
        return true;
    // The one function that the evaluator hands a null argument.
    case FunctionId::IsNull: result = FormulaValue::boolean(a[0].isNull()); return true;
    default: break;
    }
    // Ids not handled above end here, including the context-bound ones that the evaluator answers
    // itself.
    error = QStringLiteral("%1 cannot be computed here.").arg(QLatin1String(form.name));
    return false;
}

} // namespace qv::pe
