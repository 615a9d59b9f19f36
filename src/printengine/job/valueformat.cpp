#include "printengine/job/valueformat.h"

#include "printengine/formula/formulafunctions.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv::pe {

namespace {

bool isNumberPatternChar(QChar c)
{
    return c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

//! A number format taken apart once: "$" "#,##0.00" "" or "" "0.0" "%".
struct NumberPattern
{
    bool valid = false; //!< false: no digits in the format, the default text shows
    QString prefix, suffix;
    int decimals = 0;
    int minDigits = 0;
    bool thousands = false;
    bool percent = false;
    double scale = 1; //!< 10 to the decimals
};

NumberPattern parseNumberPattern(const QString &format)
{
    NumberPattern p;
    qsizetype start = 0;
    while (start < format.size() && !isNumberPatternChar(format[start]))
        ++start;
    qsizetype end = start;
    while (end < format.size() && isNumberPatternChar(format[end]))
        ++end;
    if (start == end)
        return p;
    p.valid = true;
    p.prefix = format.left(start);
    p.suffix = format.mid(end);
    const QStringView pattern = QStringView(format).mid(start, end - start);
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    const QStringView intPattern = point < 0 ? pattern : pattern.left(point);
    const QStringView fracPattern = point < 0 ? QStringView() : pattern.mid(point + 1);
    p.decimals = int(qMin<qsizetype>(15, fracPattern.count(QLatin1Char('0')) + fracPattern.count(QLatin1Char('#'))));
    p.minDigits = int(intPattern.count(QLatin1Char('0')));
    p.thousands = intPattern.contains(QLatin1Char(','));
    p.percent = p.suffix.contains(QLatin1Char('%'));
    p.scale = std::pow(10.0, p.decimals);
    return p;
}

//! The pattern of \a format, taken apart once per thread and format: a run
//! formats every value of an object with the same one.
const NumberPattern &numberPattern(const QString &format)
{
    thread_local QHash<QString, NumberPattern> patterns;
    auto it = patterns.constFind(format);
    if (it != patterns.cend())
        return *it;
    if (patterns.size() >= 256) // formats come from report files: keep the cache small
        patterns.clear();
    return *patterns.insert(format, parseNumberPattern(format));
}

QString formatNumber(double x, const QString &format)
{
    const NumberPattern &p = numberPattern(format);
    if (!p.valid) // no digits in the pattern: the default text
        return QString();
    if (p.percent)
        x *= 100;
    if (std::isfinite(x * p.scale) && std::fabs(x * p.scale) < 0x1p52)
        x = std::round(x * p.scale) / p.scale;

    // The digits, correctly rounded to the decimals, then the integer part
    // padded and grouped, in a buffer of their own.
    char digits[400];
    const int length = std::snprintf(digits, sizeof digits, "%.*f", p.decimals, std::fabs(x));
    if (length <= 0 || length >= int(sizeof digits))
        return QString::number(x, 'f', p.decimals);
    const char *point = static_cast<const char *>(std::memchr(digits, '.', size_t(length)));
    const int intLength = point ? int(point - digits) : length;
    const char *intStart = digits;
    int intDigits = intLength;
    if (intDigits == 1 && digits[0] == '0' && p.minDigits == 0)
        intDigits = 0;
    const int shown = std::max(intDigits, p.minDigits);
    char out[600];
    int n = 0;
    for (int i = 0; i < shown; ++i) {
        if (p.thousands && i > 0 && (shown - i) % 3 == 0)
            out[n++] = ',';
        const int fromEnd = shown - i; // the digit's place, from 1 at the units
        out[n++] = fromEnd > intDigits ? '0' : intStart[intLength - fromEnd];
    }
    if (p.decimals > 0) {
        out[n++] = '.';
        std::memcpy(out + n, point + 1, size_t(p.decimals));
        n += p.decimals;
    }
    // -0.00 shows as 0.00
    const bool negative = x < 0 && std::any_of(out, out + n, [](char c) { return c >= '1' && c <= '9'; });
    QString text;
    text.reserve(1 + p.prefix.size() + n + p.suffix.size());
    if (negative)
        text += QLatin1Char('-');
    text += p.prefix;
    text += QLatin1StringView(out, n);
    text += p.suffix;
    return text;
}

//! "yyyy-MM-dd", the most common date format, without going through QLocale.
QString isoDate(const QDate &date)
{
    const int y = date.year();
    if (y < 1 || y > 9999)
        return QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd"));
    char text[11];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, date.month(), date.day());
    return QString::fromLatin1(text, 10);
}

} // namespace

QString formatValue(const FormulaValue &value, const QString &format)
{
    if (value.isNull())
        return QString();
    if (format.isEmpty())
        return FormulaFunctions::defaultText(value);
    switch (value.kind()) {
    case ValueKind::Number:
    case ValueKind::Currency: {
        const QString text = formatNumber(value.toNumber(), format);
        return text.isNull() ? FormulaFunctions::defaultText(value) : text;
    }
    case ValueKind::Date:
        if (format == u"yyyy-MM-dd")
            return isoDate(value.toDate());
        return QLocale::c().toString(value.toDate(), format);
    case ValueKind::Time: return QLocale::c().toString(value.toTime(), format);
    case ValueKind::DateTime: return QLocale::c().toString(value.toDateTime(), format);
    case ValueKind::Boolean: {
        const qsizetype semicolon = format.indexOf(QLatin1Char(';'));
        if (semicolon < 0)
            return FormulaFunctions::defaultText(value);
        return value.toBool() ? format.left(semicolon) : format.mid(semicolon + 1);
    }
    case ValueKind::String:
    case ValueKind::None: break;
    }
    return FormulaFunctions::defaultText(value);
}

} // namespace qv::pe
