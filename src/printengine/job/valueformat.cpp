#include "printengine/job/valueformat.h"

#include "printengine/formula/formulafunctions.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qv::pe {

namespace {

bool isNumberPatternChar(QChar c)
{
    return c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

QString formatNumber(double x, const QString &format)
{
    // prefix, the digit pattern, suffix: "$" "#,##0.00" "" or "" "0.0" "%".
    qsizetype start = 0;
    while (start < format.size() && !isNumberPatternChar(format[start]))
        ++start;
    qsizetype end = start;
    while (end < format.size() && isNumberPatternChar(format[end]))
        ++end;
    if (start == end) // no digits in the pattern: the default text
        return QString();
    const QString prefix = format.left(start);
    const QString suffix = format.mid(end);
    const QString pattern = format.mid(start, end - start);
    const QString intPattern = pattern.section(QLatin1Char('.'), 0, 0);
    const QString fracPattern = pattern.section(QLatin1Char('.'), 1);
    const int decimals = int(qMin<qsizetype>(15, fracPattern.count(QLatin1Char('0')) + fracPattern.count(QLatin1Char('#'))));
    const int minDigits = int(intPattern.count(QLatin1Char('0')));
    const bool thousands = intPattern.contains(QLatin1Char(','));
    if (suffix.contains(QLatin1Char('%')))
        x *= 100;

    const double f = std::pow(10.0, decimals);
    if (std::isfinite(x * f) && std::fabs(x * f) < 0x1p52)
        x = std::round(x * f) / f;
    QString digits = QString::number(std::fabs(x), 'f', decimals);
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    const QString fracPart = decimals > 0 ? digits.section(QLatin1Char('.'), 1) : QString();
    if (intPart == QLatin1String("0") && minDigits == 0)
        intPart.clear();
    while (intPart.size() < minDigits)
        intPart.prepend(QLatin1Char('0'));
    if (thousands) {
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    }
    QString out = intPart;
    if (decimals > 0)
        out += QLatin1Char('.') + fracPart;
    // -0.00 shows as 0.00
    const bool negative = x < 0 && std::any_of(out.cbegin(), out.cend(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    return (negative ? QStringLiteral("-") : QString()) + prefix + out + suffix;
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
    case ValueKind::Date: return QLocale::c().toString(value.toDate(), format);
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
