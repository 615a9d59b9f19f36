#pragma once

#include "printengine/formula/formulavalue.h"

#include <vector>

namespace qv::pe {

enum class FunctionId : quint8 {
    Date, Time, DateTime, Year, Month, Day, Hour, Minute, Second, DayOfWeek, DateAdd, DateDiff,
    ToText, Remainder, Round, Truncate, Abs, ToNumber,
    UpperCase, LowerCase, Length, Trim, TrimLeft, TrimRight, Left, Right, Mid, InStr, Replace,
    IsNull,
    // Functions that read the evaluation context.
    CurrentDate, CurrentDateTime, CurrentTime, PageNumber, TotalPageCount, RecordNumber,
    GroupName, Sum, Count, DistinctCount, Average, Minimum, Maximum, Variance, PopulationVariance, StdDev,
    PopulationStdDev,
};

//! One form of a function: its name as written in the documentation, its
//! arguments and its result.
//!
//! Argument letters: n number or currency, s string, b boolean, d date,
//! t time, m date-time, e date or date-time, a any single value, r a field or
//! formula reference, c a group condition name as a string literal.
//! Result letters: n number, s string, b boolean, d date, t time,
//! m date-time, 1 the first argument's type, u number or currency like the
//! first argument.
struct FunctionForm
{
    FunctionId id;
    const char *name;
    const char *args;
    char result;
};

//! The function table and the functions that need nothing but their arguments.
class FormulaFunctions
{
public:
    //! The longest text a formula builds; longer results are errors.
    static constexpr qsizetype maxTextLength = 65534;

    //! The forms of the function \a lowerName (empty when there is none).
    static std::vector<const FunctionForm *> forms(const QString &lowerName);
    //! True for functions whose value depends on their arguments only, so a
    //! call with constant arguments is computed once when the formula is checked.
    static bool isPure(FunctionId id);
    //! True for the ten summary functions and GroupName.
    static bool isSummary(FunctionId id);
    //! True for a condition name a summary or GroupName takes ("Monthly"...).
    static bool isConditionName(const QString &name);
    //! Calls a pure function on non-null arguments; false with \a error on failure.
    static bool call(const FunctionForm &form, const FormulaValue *args, int count, FormulaValue &result,
                     QString &error);
    //! The text ToText gives for \a value with the default format.
    static QString defaultText(const FormulaValue &value);
};

} // namespace qv::pe
