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
class SummaryAccumulator
{
public:
    explicit SummaryAccumulator(FunctionId function = FunctionId::Sum) : m_function(function) {}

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
    qint64 m_count = 0;
    double m_sum = 0, m_compensation = 0; // Neumaier's compensated sum
    double m_mean = 0, m_m2 = 0;
    FormulaValue m_min, m_max;
    std::vector<FormulaValue> m_distinct;
    bool m_distinctSorted = true;
};

} // namespace qv::pe
