/*
 * Plans the order in which the report's tables are read together, and the fields each table is
 * joined on. planJoins removes duplicate used tables and turns the links between joinable tables
 * into undirected edges. It adds the tables on breadth-first shortest paths that connect each used
 * table to those already needed. It then orders the needed tables, starting at one no outer link
 * reaches and spreading along the edges, and turns each table's links to earlier tables into its
 * join step. On failure it sets error and code and returns std::nullopt.
 */
#include "printengine/job/joinplan.h"

#include "printengine/job/reportrunner.h"

#include <algorithm>
#include <deque>

namespace qv::pe {

namespace {

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

} // namespace

std::optional<std::vector<JoinStep>> planJoins(const ReportDefinition &report, QList<int> used,
                                               const std::function<bool(int table)> &joinable, QString *error, int *code)
{
    const QList<ReportTable> &tables = report.tables;
    // Sorting and unique leave each table once, so the lowest used table comes first.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    // A report with tables but none used reads table 0 alone; a report without tables gets an
    // empty plan.
    if (used.isEmpty() && !tables.isEmpty())
        used << 0;
    std::vector<JoinStep> steps;
    if (used.isEmpty())
        return steps;

    // The links between joinable tables, as edges.
    struct Edge { int link, from, to; };
    std::vector<Edge> edges;
    for (int l = 0; l < report.links.size(); ++l) {
        const TableLink &link = report.links[l];
        const int a = report.tableIndex(link.fromTable), b = report.tableIndex(link.toTable);
        // Skips links to unknown tables, links from a table to itself, and links touching a table
        // joinable rejects.
        if (a < 0 || b < 0 || a == b || !joinable(a) || !joinable(b))
            continue;
        edges.push_back({l, a, b});
    }

    // The used tables, and the tables on the shortest link paths between them.
    QList<int> needed{used.first()};
    for (const int u : std::as_const(used)) {
        if (needed.contains(u))
            continue;
        // -2 means not reached yet, -1 means a start (already needed), anything else is the table
        // the search came from.
        std::vector<int> previous(size_t(tables.size()), -2);
        std::deque<int> queue;
        // Starting from every needed table at once makes the path found the shortest to any of
        // them.
        for (const int n : std::as_const(needed)) {
            previous[size_t(n)] = -1;
            queue.push_back(n);
        }
        while (!queue.empty() && previous[size_t(u)] == -2) {
            const int t = queue.front();
            queue.pop_front();
            for (const Edge &e : edges) {
                // Links are followed in either direction here.
                const int other = e.from == t ? e.to : e.to == t ? e.from : -1;
                if (other >= 0 && previous[size_t(other)] == -2) {
                    previous[size_t(other)] = t;
                    queue.push_back(other);
                }
            }
        }
        // A used table no link reaches is still read, with an empty on list, so every combination
        // of its rows is taken.
        if (previous[size_t(u)] == -2) {
            needed << u; // no link leads there
            continue;
        }
        // Walks back from u until it reaches a needed table. With needed {0}, links 0–2 and 2–5
        // and u = 5, previous[5] = 2 and previous[2] = 0, so 5 and then 2 are added.
        for (int t = u; t >= 0 && !needed.contains(t); t = previous[size_t(t)])
            needed << t;
    }
    // Sorted, so roots are tried in ascending table order.
    std::sort(needed.begin(), needed.end());

    // Read from a table no outer link leads to, then along the links.
    const auto isOuterTarget = [&](int t) {
        // A table is an outer target when a left outer link from a needed table points to it;
        // starting there would read that link backwards.
        for (const Edge &e : edges)
            if (e.to == t && needed.contains(e.from) && report.links[e.link].join == TableLink::Join::LeftOuter)
                return true;
        return false;
    };
    QList<int> order;
    QList<int> pending = needed;
    while (!pending.isEmpty()) {
        // When every pending table is an outer target, the lowest one is used anyway.
        int root = pending.first();
        for (const int t : std::as_const(pending))
            if (!isOuterTarget(t)) {
                root = t;
                break;
            }
        order << root;
        pending.removeOne(root);
        // The bound grows as tables are appended, so this walks breadth-first over everything
        // reachable from the root. Each pass of the outer loop starts a new unlinked group.
        for (qsizetype i = order.size() - 1; i < order.size(); ++i) {
            for (const Edge &e : edges) {
                const int t = order.at(i);
                const int other = e.from == t ? e.to : e.to == t ? e.from : -1;
                if (other >= 0 && pending.contains(other)) {
                    order << other;
                    pending.removeOne(other);
                }
            }
        }
    }

    // Each step gathers every edge to a table earlier in the order, so a table linked to two
    // earlier tables is joined on both links.
    for (qsizetype i = 0; i < order.size(); ++i) {
        JoinStep step;
        step.table = order[i];
        for (const Edge &e : edges) {
            const int other = e.from == step.table ? e.to : e.to == step.table ? e.from : -1;
            if (other < 0 || !order.mid(0, i).contains(other))
                continue;
            const TableLink &link = report.links[e.link];
            const int fa = tables[e.from].fieldIndex(link.fromField), fb = tables[e.to].fieldIndex(link.toField);
            if (fa < 0 || fb < 0) {
                const bool fromMissing = fa < 0;
                *code = RunSchemaError;
                *error = QStringLiteral("the link from %1.%2 to %3.%4: table %5 has no field %6")
                             .arg(link.fromTable, link.fromField, link.toTable, link.toField,
                                  quoted(fromMissing ? link.fromTable : link.toTable),
                                  quoted(fromMissing ? link.fromField : link.toField));
                return std::nullopt;
            }
            const bool outer = link.join == TableLink::Join::LeftOuter;
            // An outer link can only be read from its from-table toward its to-table; when the
            // to-table comes earlier, the plan fails.
            if (outer && e.from == step.table) {
                *code = RunDatabaseError;
                *error = QStringLiteral("the outer link from %1 to %2 cannot be read together with the other links"
                                        " (%2 is read first)")
                             .arg(quoted(link.fromTable), quoted(link.toTable));
                return std::nullopt;
            }
            // One outer link makes the whole step outer.
            step.outer = step.outer || outer;
            // Each pair puts the earlier table's field first, as JoinStep::on expects.
            if (e.to == step.table)
                step.on.push_back({SourceField{e.from, fa}, SourceField{e.to, fb}});
            else
                step.on.push_back({SourceField{e.to, fb}, SourceField{e.from, fa}});
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

} // namespace qv::pe
