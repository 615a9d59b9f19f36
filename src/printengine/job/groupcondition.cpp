/*
 * Turns field values into group keys and decides where one group ends and the next begins. The
 * constructor classifies the kind and condition once. m_date is set for date conditions on dates
 * or date-times, m_sequence for the boolean conditions after AnyChange, and m_identity when a
 * value is its own key. key maps a date to the Julian day that starts its period, and
 * breaksBetween compares consecutive keys, or reads the booleans directly for sequence conditions.
 */
#include "printengine/job/groupcondition.h"

#include <QDate>

#include <cmath>

namespace qv::pe {

namespace {

enum DateCondition { Daily, Weekly, BiWeekly, SemiMonthly, Monthly, Quarterly, SemiAnnually, Annually };
enum BooleanCondition { AnyChange, ChangeToYes, ChangeToNo, EveryYes, EveryNo, NextIsYes, NextIsNo };

qint64 floorDiv(qint64 a, qint64 b)
{
    // Rounds toward negative infinity: floorDiv(-1, 7) is -1 where -1 / 7 is 0, so days before day
    // 0 still land in the right week.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

//! The Julian day of the first day of the period that \a day falls in.
qint64 periodStart(qint64 day, int condition)
{
    switch (condition) {
    case Weekly:
        // Julian day 0 is a Monday: (day + 1) mod 7 is 0 on Sundays.
        return day - (day + 1 - floorDiv(day + 1, 7) * 7);
    case BiWeekly: {
        // The same Sunday as in the weekly case: day 7 gives (7 + 1) - 7 = 1, so its week starts
        // on day 6.
        const qint64 sunday = day - (day + 1 - floorDiv(day + 1, 7) * 7);
        // The Sunday on or before FormulaValue::firstDay, from which the two-week pairs are
        // counted.
        const qint64 firstSunday = FormulaValue::firstDay - ((FormulaValue::firstDay + 1) % 7);
        const qint64 weeks = floorDiv(sunday - firstSunday, 7);
        // A Sunday three weeks after the anchor steps back 7 days, to the Sunday two weeks after
        // it, which starts its pair.
        return sunday - (weeks % 2) * 7;
    }
    case Daily: return day;
    default: break;
    }
    // The remaining conditions need calendar fields, so the day goes through QDate.
    const QDate d = QDate::fromJulianDay(day);
    switch (condition) {
    case SemiMonthly: return QDate(d.year(), d.month(), d.day() <= 15 ? 1 : 16).toJulianDay();
    case Monthly: return QDate(d.year(), d.month(), 1).toJulianDay();
    // Month 5 gives (5 - 1) / 3 * 3 + 1 = 4, so May falls in the quarter starting 1 April.
    case Quarterly: return QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1).toJulianDay();
    case SemiAnnually: return QDate(d.year(), d.month() <= 6 ? 1 : 7, 1).toJulianDay();
    case Annually: return QDate(d.year(), 1, 1).toJulianDay();
    default: return day;
    }
}

} // namespace

GroupCondition::GroupCondition(ValueKind kind, int condition) : m_kind(kind), m_condition(condition)
{
    m_date = (kind == ValueKind::Date || kind == ValueKind::DateTime) && condition >= Daily && condition <= Annually;
    m_sequence = kind == ValueKind::Boolean && condition > AnyChange && condition <= NextIsNo;
    // Only a Date with Daily keeps the value; a DateTime with Daily loses its time, so its key
    // differs from the value.
    m_identity = !m_date || (kind == ValueKind::Date && condition == Daily);
}

FormulaValue GroupCondition::key(const FormulaValue &value) const
{
    // Under a date condition a null becomes a null Date; otherwise a null passes through
    // unchanged.
    if (!m_date || value.isNull())
        return m_date ? FormulaValue::null(ValueKind::Date) : value;
    // A date-time's number is divided by 86400 and floored, so -1 maps to day -1, not 0.
    const qint64 day = m_kind == ValueKind::DateTime ? qint64(std::floor(value.toNumber() / 86400))
                                                     : qint64(value.toNumber());
    return FormulaValue::dateFromDay(periodStart(day, m_condition));
}

bool GroupCondition::breaksBetween(const FormulaValue &previous, const FormulaValue &current) const
{
    if (m_sequence) {
        const bool p = previous.toBool(), c = current.toBool();
        switch (m_condition) {
        case ChangeToYes: return !p && c;
        case ChangeToNo: return p && !c;
        // The previous record's yes closes its group, so the break comes after it.
        case EveryYes: return p;
        case EveryNo: return !p;
        // The break comes before each yes.
        case NextIsYes: return c;
        case NextIsNo: return !c;
        default: break;
        }
    }
    // A null next to a non-null breaks; two nulls do not.
    if (previous.isNull() || current.isNull())
        return previous.isNull() != current.isNull();
    return compareValues(previous, current) != 0;
}

} // namespace qv::pe
