#pragma once

#include "printengine/formula/formulafunctions.h"
#include "printengine/formula/formulavalue.h"

#include <vector>

namespace qv::pe {

//! One summary of one group instance (or of the whole report) while its
//! records are added: count, sum, mean and the sum of squared deviations
//! (Welford's method, so variances of large values keep their precision),
//! minimum, maximum and, for distinct counts only, the values seen. Null
//! values are not counted.
//!
//! Sums and averages of currency values are kept in whole ten-thousandths (a
//! currency value has four decimals): each value is rounded to them, half
//! away from zero, and added as an integer, so the total does not depend on
//! the order of the values and a database summing the same rounded units
//! gives the very same value.
class SummaryAccumulator
{
public:
    explicit SummaryAccumulator(FunctionId function = FunctionId::Sum, ValueKind kind = ValueKind::Number)
        : m_function(function)
        , m_units(kind == ValueKind::Currency && (function == FunctionId::Sum || function == FunctionId::Average))
    {
    }

    //! An accumulator holding what a database computed over a group's values:
    //! \a count values that are not null and \a value, the aggregate: for Sum
    //! and Average the sum (in ten-thousandths for currency, see above), for
    //! Count and DistinctCount the count, for Minimum and Maximum the value.
    //! A distinct count so made cannot be merged with another.
    static SummaryAccumulator fromAggregate(FunctionId function, ValueKind kind, qint64 count, const FormulaValue &value);
    //! Whether the sums are kept in ten-thousandths.
    bool sumsUnits() const { return m_units; }

    void add(const FormulaValue &value);
    //! Adds what \a other has gathered, as if its records had been added here.
    void merge(const SummaryAccumulator &other);
    //! The summary's value, of \a kind where it gives a number or currency
    //! (Minimum and Maximum give the values' own kind). An empty group gives
    //! 0 for Sum, Count and DistinctCount, null for the others; the sample
    //! variance and deviation of a single value are 0.
    FormulaValue value(ValueKind kind);

private:
    FunctionId m_function;
    bool m_units = false;
    qint64 m_count = 0;
    qint64 m_unitSum = 0;       // the currency sum in ten-thousandths
    qint64 m_distinctCount = -1; // a distinct count a database gave
    double m_sum = 0, m_compensation = 0; // Neumaier's compensated sum
    double m_mean = 0, m_m2 = 0;
    FormulaValue m_min, m_max;
    std::vector<FormulaValue> m_distinct;
    bool m_distinctSorted = true;
};

} // namespace qv::pe
