/*
 * Accumulates one summary function (sum, average, count, distinct count, minimum, maximum,
 * variances and standard deviations) over formula values, or takes it ready-made from a database
 * aggregate row. add() folds in one value, merge() combines in another accumulator, and value()
 * reads the result, which can be done at any point and repeatedly. Sums are kept either as integer
 * ten-thousandths or as a compensated double sum. Variances keep a running mean and a sum of
 * squared deviations. Distinct values are kept in full and deduplicated only when the result is
 * read.
 */
#include "printengine/job/summaryaccumulator.h"

#include <algorithm>
#include <cmath>

namespace qv::pe {

namespace {

// Functions that keep a running mean and squared-deviation sum instead of a sum.
bool usesMoments(FunctionId f)
{
    return f == FunctionId::Variance || f == FunctionId::PopulationVariance || f == FunctionId::StdDev
        || f == FunctionId::PopulationStdDev;
}

} // namespace

// Seeds an accumulator from a grouped row: count is the group's row count and value the aggregate
// the database already computed. An empty group or a null value leaves the accumulator empty. In
// the unit case the value is already in ten-thousandths, so it is only rounded, not scaled.
SummaryAccumulator SummaryAccumulator::fromAggregate(FunctionId function, ValueKind kind, qint64 count, const FormulaValue &value)
{
    SummaryAccumulator a(function, kind);
    if (count <= 0 || value.isNull())
        return a;
    a.m_count = count;
    switch (function) {
    case FunctionId::Sum:
    case FunctionId::Average:
        if (a.m_units)
            a.m_unitSum = qint64(std::llround(value.toNumber()));
        else
            a.m_sum = value.toNumber();
        break;
    // Count replaces the row count with the database's own count.
    case FunctionId::Count: a.m_count = qint64(std::llround(value.toNumber())); break;
    // A non-negative m_distinctCount makes value() report it instead of counting m_distinct.
    case FunctionId::DistinctCount: a.m_distinctCount = qint64(std::llround(value.toNumber())); break;
    case FunctionId::Minimum: a.m_min = value; break;
    case FunctionId::Maximum: a.m_max = value; break;
    default: break;
    }
    return a;
}

void SummaryAccumulator::add(const FormulaValue &value)
{
    // Nulls, arrays and ranges are skipped entirely, so they do not add to Count either.
    if (value.isNull() || value.isArray() || value.isRange())
        return;
    ++m_count;
    switch (m_function) {
    case FunctionId::Sum:
    case FunctionId::Average: {
        const double x = value.toNumber();
        if (m_units) {
            // Integer ten-thousandths make the sum independent of the order of adding; for
            // example, 0.1 adds 1000.
            m_unitSum += qint64(std::llround(x * 10000.0));
            break;
        }
        const double t = m_sum + x;
        // Neumaier compensation keeps the low-order part that the addition lost. With m_sum 1e16
        // and x 1, t rounds to 1e16 and the compensation gains 1.
        m_compensation += std::fabs(m_sum) >= std::fabs(x) ? (m_sum - t) + x : (x - t) + m_sum;
        m_sum = t;
        break;
    }
    case FunctionId::Minimum:
        // The first value replaces whatever m_min held before.
        if (m_count == 1 || compareValues(value, m_min) < 0)
            m_min = value;
        break;
    case FunctionId::Maximum:
        if (m_count == 1 || compareValues(value, m_max) > 0)
            m_max = value;
        break;
    case FunctionId::DistinctCount:
        // Duplicates are kept here, and value() sorts them and removes the repeats.
        m_distinct.push_back(value);
        m_distinctSorted = false;
        break;
    default:
        if (usesMoments(m_function)) {
            const double x = value.toNumber();
            // Welford's update: for 2 then 4, the mean goes 2, 3 and m_m2 goes 0, 2.
            const double delta = x - m_mean;
            m_mean += delta / double(m_count);
            m_m2 += delta * (x - m_mean);
        }
        break;
    }
}

void SummaryAccumulator::merge(const SummaryAccumulator &other)
{
    if (other.m_count == 0)
        return;
    // n is computed before m_count changes because the moment combination needs both old counts.
    const qint64 n = m_count + other.m_count;
    switch (m_function) {
    case FunctionId::Sum:
    case FunctionId::Average: {
        if (m_units) {
            m_unitSum += other.m_unitSum;
            break;
        }
        // Folding in the other's compensation first keeps the low bits it had lost.
        const double x = other.m_sum + other.m_compensation;
        const double t = m_sum + x;
        m_compensation += std::fabs(m_sum) >= std::fabs(x) ? (m_sum - t) + x : (x - t) + m_sum;
        m_sum = t;
        break;
    }
    case FunctionId::Minimum:
        // An empty accumulator takes the other's minimum outright.
        if (m_count == 0 || compareValues(other.m_min, m_min) < 0)
            m_min = other.m_min;
        break;
    case FunctionId::Maximum:
        if (m_count == 0 || compareValues(other.m_max, m_max) > 0)
            m_max = other.m_max;
        break;
    case FunctionId::DistinctCount:
        m_distinct.insert(m_distinct.end(), other.m_distinct.begin(), other.m_distinct.end());
        m_distinctSorted = false;
        break;
    default:
        if (usesMoments(m_function)) {
            // Chan's pairwise combination of two groups' moments.
            const double delta = other.m_mean - m_mean;
            m_m2 += other.m_m2 + delta * delta * double(m_count) * double(other.m_count) / double(n);
            m_mean += delta * double(other.m_count) / double(n);
        }
        break;
    }
    m_count = n;
}

// Not const because a distinct count sorts and deduplicates m_distinct in place, which
// m_distinctSorted records so later calls skip it.
FormulaValue SummaryAccumulator::value(ValueKind kind)
{
    const auto numeric = [kind](double x) {
        return kind == ValueKind::Currency ? FormulaValue::currency(x) : FormulaValue::number(x);
    };
    switch (m_function) {
    // Sum adds the compensation back. The unit path turns ten-thousandths back into a value, so
    // 12345 gives 1.2345.
    case FunctionId::Sum: return numeric(m_units ? double(m_unitSum) / 10000.0 : m_sum + m_compensation);
    case FunctionId::Count: return FormulaValue::number(double(m_count));
    case FunctionId::DistinctCount: {
        if (m_distinctCount >= 0)
            return FormulaValue::number(double(m_distinctCount));
        if (!m_distinctSorted) {
            const auto less = [](const FormulaValue &a, const FormulaValue &b) { return compareValues(a, b) < 0; };
            const auto equal = [](const FormulaValue &a, const FormulaValue &b) { return compareValues(a, b) == 0; };
            std::sort(m_distinct.begin(), m_distinct.end(), less);
            m_distinct.erase(std::unique(m_distinct.begin(), m_distinct.end(), equal), m_distinct.end());
            m_distinctSorted = true;
        }
        return FormulaValue::number(double(m_distinct.size()));
    }
    case FunctionId::Average:
        // The average of no values is a null of the requested kind.
        if (!m_count)
            return FormulaValue::null(kind);
        return numeric((m_units ? double(m_unitSum) / 10000.0 : m_sum + m_compensation) / double(m_count));
    case FunctionId::Minimum: return m_count ? m_min : FormulaValue::null(kind);
    case FunctionId::Maximum: return m_count ? m_max : FormulaValue::null(kind);
    case FunctionId::Variance:
    case FunctionId::StdDev: {
        if (m_count == 0)
            return FormulaValue::null(kind);
        // Sample variance divides by n-1, and a single value gives 0 instead of dividing by zero.
        // For 2 and 4, m_m2 of 2 gives 2 here and 1 in the population form.
        const double v = m_count > 1 ? m_m2 / double(m_count - 1) : 0.0;
        return numeric(m_function == FunctionId::StdDev ? std::sqrt(v) : v);
    }
    case FunctionId::PopulationVariance:
    case FunctionId::PopulationStdDev: {
        if (m_count == 0)
            return FormulaValue::null(kind);
        const double v = m_m2 / double(m_count);
        return numeric(m_function == FunctionId::PopulationStdDev ? std::sqrt(v) : v);
    }
    default: break;
    }
    return FormulaValue::null(kind);
}

} // namespace qv::pe
