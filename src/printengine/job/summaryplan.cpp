/*
 * Decides whether a run's groups and summaries can all be computed by one GROUP BY query, and
 * builds that query's key and aggregate columns. It checks the run first, then each group level in
 * order, then each summary in id order. Any refusal returns a plan with no query and the reason. A
 * successful plan maps each summary id to a shared aggregate column.
 */
#include "printengine/job/summaryplan.h"

namespace qv::pe {

namespace {

bool isDate(ValueKind kind) { return kind == ValueKind::Date || kind == ValueKind::DateTime; }

} // namespace

SummaryPlan planSummaryQuery(const SummaryPlanInput &input)
{
    SummaryPlan plan;
    // Clears whatever was built so far and returns a copy, so a refused plan never carries partial
    // keys or aggregates.
    const auto refuse = [&plan](const QString &reason) {
        plan.pushed = false;
        plan.reason = reason;
        plan.query = {};
        plan.aggregateOf.clear();
        return plan;
    };
    if (input.detailsPrinted)
        return refuse(QStringLiteral("the report prints its details"));
    if (!input.needsRecords.isEmpty())
        return refuse(input.needsRecords);
    const int levels = int(input.groups.size());
    for (int g = 0; g < levels; ++g) {
        const PlannedGroup &group = input.groups[size_t(g)];
        if (group.slot < 0)
            return refuse(QStringLiteral("group #%1 is not on a database field").arg(g + 1));
        GroupKeyColumn key{group.slot, -1, group.kind};
        // Only dates with conditions 0..7 group by period. A date group with condition 9 fails
        // this test and skips the boolean test. It is then refused by the next test, because Date
        // is not among the four kinds listed there.
        if (isDate(group.kind) && group.condition >= 0 && group.condition <= 7) {
            key.dateCondition = group.condition;
        } else if (group.kind == ValueKind::Boolean && group.condition != 0) {
            return refuse(QStringLiteral("group #%1 follows the records' order (a yes/no condition)").arg(g + 1));
        } else if (group.kind != ValueKind::String && group.kind != ValueKind::Number && group.kind != ValueKind::Currency
                   && group.kind != ValueKind::Boolean) {
            return refuse(QStringLiteral("group #%1 is on a kind of value the database does not group alike").arg(g + 1));
        }
        plan.query.keys.push_back(key);
    }
    plan.aggregateOf.assign(input.summaries.size(), -1);
    for (size_t id = 0; id < input.summaries.size(); ++id) {
        const PlannedSummary &s = input.summaries[id];
        // A summary at level -2 is not computed, so its aggregateOf entry stays -1.
        if (s.level < -1)
            continue;
        const QString which = QStringLiteral("summary #%1").arg(id + 1);
        switch (s.function) {
        case FunctionId::Sum:
        case FunctionId::Count:
        case FunctionId::Average:
        case FunctionId::Minimum:
        case FunctionId::Maximum: break;
        case FunctionId::DistinctCount:
            // With two group levels only level 1 passes. With no groups, levels - 1 is -1, and a
            // report-level distinct count is refused by the `s.level < 0` test.
            if (s.level != levels - 1 || s.level < 0)
                return refuse(which + QStringLiteral(" is a distinct count above the innermost group"));
            if (input.groups[size_t(s.level)].othersMerged)
                return refuse(which + QStringLiteral(" is a distinct count that an \"Others\" group would merge"));
            break;
        default: return refuse(which + QStringLiteral(" is not a sum, count, average, minimum or maximum"));
        }
        if (s.slot < 0)
            return refuse(which + QStringLiteral(" is not over a database field"));
        // The units flag follows the summary's own kind, while the column keeps the field's kind.
        const bool units = s.kind == ValueKind::Currency && (s.function == FunctionId::Sum || s.function == FunctionId::Average);
        AggregateColumn column{s.slot, s.function, s.fieldKind, units};
        int found = -1;
        // Summaries with the same slot, function and units share one column, whatever their level.
        // A Sum of slot 3 in a header and in the report footer both read aggregate 0.
        for (size_t a = 0; a < plan.query.aggregates.size(); ++a) {
            const AggregateColumn &c = plan.query.aggregates[a];
            if (c.slot == column.slot && c.function == column.function && c.units == column.units)
                found = int(a);
        }
        if (found < 0) {
            found = int(plan.query.aggregates.size());
            plan.query.aggregates.push_back(column);
        }
        plan.aggregateOf[id] = found;
    }
    plan.pushed = true;
    return plan;
}

} // namespace qv::pe
