/*
 * Checks formatValue against a table of values, formats and expected texts: number patterns with
 * thousands groups, required and optional digits, percent and currency; date, time and yes/no
 * patterns; empty formats falling back to a default per kind; and nulls printing as nothing.
 */
#include "printengine/job/valueformat.h"

#include <gtest/gtest.h>

using namespace qv::pe;

TEST(ValueFormat, FormatsValuesByTheObjectsFormat)
{
    // Cases to note: halves round away from zero (2.5 gives 3, -2.5 gives -3), a value that rounds
    // to zero loses its minus, 999.996 carries into a new thousands group, "#" prints nothing for
    // zero, and a year below 1000 keeps four digits.
    const struct
    {
        FormulaValue value;
        const char *format;
        const char *text;
    } cases[] = {
        {FormulaValue::number(1234567.891), "#,##0.00", "1,234,567.89"},
        {FormulaValue::number(-1234.5), "#,##0.00", "-1,234.50"},
        {FormulaValue::number(-0.001), "#,##0.00", "0.00"},
        {FormulaValue::number(2.5), "0", "3"},
        {FormulaValue::number(-2.5), "0", "-3"},
        {FormulaValue::number(7), "000", "007"},
        {FormulaValue::number(0.5), "#.00", ".50"},
        {FormulaValue::number(0.1234), "0.0%", "12.3%"},
        {FormulaValue::currency(1234.5), "$#,##0.00", "$1,234.50"},
        {FormulaValue::currency(-12), "$#,##0.00", "-$12.00"},
        {FormulaValue::number(12), "", "12.00"},
        {FormulaValue::currency(-3), "", "-$3.00"},
        {FormulaValue::date(QDate(2024, 3, 9)), "yyyy-MM-dd", "2024-03-09"},
        {FormulaValue::date(QDate(2024, 3, 9)), "MMMM yyyy", "March 2024"},
        {FormulaValue::date(QDate(2024, 3, 9)), "ddd d MMM", "Sat 9 Mar"},
        {FormulaValue::date(QDate(2024, 3, 9)), "", "2024-03-09"},
        {FormulaValue::dateTime(QDateTime(QDate(2024, 3, 9), QTime(14, 5))), "yyyy-MM-dd HH:mm", "2024-03-09 14:05"},
        {FormulaValue::time(QTime(9, 5, 7)), "HH:mm", "09:05"},
        {FormulaValue::boolean(true), "Yes;No", "Yes"},
        {FormulaValue::boolean(false), "Yes;No", "No"},
        {FormulaValue::boolean(false), "", "False"},
        {FormulaValue::string("abc"), "#,##0.00", "abc"},
        {FormulaValue::null(ValueKind::Number), "#,##0.00", ""},
        {FormulaValue::null(ValueKind::Date), "yyyy", ""},
        {FormulaValue::number(3), "x", "3.00"}, // no digits in the format: the default
        {FormulaValue::number(999.996), "#,##0.00", "1,000.00"}, // rounding carries into a new group
        {FormulaValue::number(123456789), "#,##0", "123,456,789"},
        {FormulaValue::number(0.004), "0.00", "0.00"},
        {FormulaValue::number(-0.5), "#", "-1"},
        {FormulaValue::number(0), "#", ""},
        {FormulaValue::number(1e20), "#,##0", "100,000,000,000,000,000,000"},
        {FormulaValue::number(-0.256), "0.0 %", "-25.6 %"},
        {FormulaValue::number(5), "0.00.0", "5.000"}, // the 0s and #s after the first "." are the decimals
        {FormulaValue::date(QDate(987, 6, 5)), "yyyy-MM-dd", "0987-06-05"},
    };
    // On failure the value's display text and the format are printed to show which case broke.
    for (const auto &c : cases)
        EXPECT_EQ(formatValue(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.text))
            << c.value.display().toStdString() << " with " << c.format;
}
