#pragma once

#include "printengine/formula/formulavalue.h"

namespace qv::pe {

//! How a group divides its records, from the group's condition and the kind
//! of value it is on.
//!
//! Dates, date-times (by their date) and the date conditions 0..7: daily,
//! weekly (Sunday to Saturday), biweekly (two such weeks, counted from the
//! Sunday of the first formula day, so every report splits the same), semimonthly (the 1st to the
//! 15th, the 16th to the month's end), monthly, quarterly, semiannually,
//! annually: each record's group value is the first day of its period.
//! Booleans and the conditions 0..6: on any change, on a change to yes, on
//! a change to no, on every yes (a yes ends its group), on every no, when the
//! next is yes (a yes starts a group), when the next is no; a null counts as
//! no. Texts, numbers and times: each value its own group.
class GroupCondition
{
public:
    GroupCondition(ValueKind kind, int condition);

    //! The value records are grouped, sorted and named by: the period's first
    //! day for dates, else the value itself.
    FormulaValue key(const FormulaValue &value) const;
    //! Whether a new group starts between two consecutive records whose keys
    //! are \a previous and \a current.
    bool breaksBetween(const FormulaValue &previous, const FormulaValue &current) const;
    //! Whether sorting by the key keeps the groups: not for the boolean
    //! conditions that follow the records' order.
    bool sorts() const { return !m_sequence; }
    //! Whether the key of a value is the value itself (the database's order
    //! of the field is the group's order).
    bool keyIsValue() const { return m_identity; }

private:
    ValueKind m_kind;
    int m_condition;
    bool m_date = false;
    bool m_sequence = false;
    bool m_identity = true;
};

} // namespace qv::pe
