#pragma once

#include "printengine/formula/formulafunctions.h"
#include "printengine/formula/formulavalue.h"

#include <QString>

#include <vector>

namespace qv::pe {

//! A group key a database computes: a field slot's value, or for a date
//! condition (0..7) the first day of the period the slot's date falls in.
struct GroupKeyColumn
{
    int slot = -1;
    int dateCondition = -1; //!< -1: the value itself
    ValueKind kind = ValueKind::String; //!< the slot's kind
};

//! A summary a database computes per innermost group, over a field slot.
struct AggregateColumn
{
    int slot = -1;
    FunctionId function = FunctionId::Sum;
    ValueKind kind = ValueKind::Number; //!< the slot's kind
    bool units = false; //!< Sum or Average of currency: summed in ten-thousandths
};

//! The GROUP BY query of a run whose grouping and summing the database does:
//! one row per innermost group, with the group keys, COUNT(*) and, for each
//! aggregate, its value and the count of its values that are not null.
struct SummaryQuery
{
    std::vector<GroupKeyColumn> keys;
    std::vector<AggregateColumn> aggregates;
    //! The number of values a row of the query gives.
    int rowWidth() const { return int(keys.size()) + 1 + 2 * int(aggregates.size()); }
};

//! A group of the run, as the planner sees it.
struct PlannedGroup
{
    int slot = -1;              //!< the field the group is on (directly or through a formula), or -1
    ValueKind kind = ValueKind::String;
    int condition = 0;
    bool othersMerged = false;  //!< a top or bottom N keeps the rest as "Others"
};

//! A summary the run computes, as the planner sees it.
struct PlannedSummary
{
    int level = -2;             //!< -1 the report, a group level, -2 none (not computed)
    FunctionId function = FunctionId::Sum;
    int slot = -1;              //!< the field it sums (directly or through a formula), or -1
    ValueKind kind = ValueKind::Number; //!< the summary's own kind (currency sums in units)
    ValueKind fieldKind = ValueKind::Number;
};

//! What the planner knows of a compiled run.
struct SummaryPlanInput
{
    bool detailsPrinted = false;
    //! Why something in the run needs the records themselves (an object
    //! printed outside the details reading a database field, a formula
    //! evaluated while reading...); empty when nothing does.
    QString needsRecords;
    std::vector<PlannedGroup> groups;
    std::vector<PlannedSummary> summaries; //!< by summary id
};

//! Whether a run's grouping and summing can go to the database, and how.
struct SummaryPlan
{
    bool pushed = false;
    QString reason;           //!< why not, when not pushed
    SummaryQuery query;
    std::vector<int> aggregateOf; //!< by summary id: its aggregate in the query, or -1
};

//! Decides whether the run \a input describes prints only what a GROUP BY
//! query gives: no details printed, every group on a field (dates by their
//! date condition, texts and numbers by value, booleans on any change; not
//! the biweekly condition, which the database and the run do not yet count
//! alike), every summary a Sum, Count, DistinctCount, Average, Minimum or
//! Maximum over a field (a distinct count only of the innermost group, where
//! no "Others" group merges it). The variance kinds stay in the run: the
//! databases' own algorithms would not give the very same digits. Whether
//! the database holds each column so that it groups and sums as the run
//! does, and whether the record selection goes to SQL completely, the record
//! source decides when it is given the query.
SummaryPlan planSummaryQuery(const SummaryPlanInput &input);

} // namespace qv::pe
