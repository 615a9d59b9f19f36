// bench_catalogue: building the Report Centre's reports tree for a user, on a
// catalogue of 5,000 reports in 200 report groups with 100 links, on the
// embedded store (SQLite), without a screen.
//
// Two users: a report manager, who sees every group, and a user without
// Manage Reports, whose access group is linked to 100 of the groups (the tree
// then filters the groups through the link table). Each build is the whole
// command the user's Refresh runs: the group filter, the reads of the groups
// and the reports, the nodes and their order.
//
// The baseline, measured in the same run, is the store queries the build runs
// (the links read for the group filter, the filtered groups, the reports with
// the fields the tree shows), through the same cursors, with nothing done with
// their rows. The goal is a build under 200 ms; the ratio says how much the
// tree adds to its queries.
#include "catalogue/catalogue.h"
#include "platform/registry.h"
#include "reports/reportviewtree.h"
#include "session/sessioncontext.h"
#include "store/datamodules.h"
#include "store/storelocation.h"
#include "store/storesession.h"
#include "store/tablecursor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace qv;

namespace {

constexpr int kGroups = 200;
constexpr int kReports = 5000;
constexpr int kLinks = 100;
const QString kStaff = QStringLiteral("Staff");

//! The catalogue, made once in a temporary folder.
struct Catalogue
{
    QTemporaryDir dir;
    StoreSession session;
    std::unique_ptr<TrptFormData> data;
    std::unique_ptr<Registry> registry;

    Catalogue()
    {
        session.open(StoreLocation::parse(dir.path()));
        registry = std::make_unique<Registry>(dir.filePath(QStringLiteral("registry")));
        data = std::make_unique<TrptFormData>(session);
        TrptFormData &d = *data;
        for (TableCursor *cursor : {&d.AccessTbl, &d.RGroupTbl, &d.GrpLinkTbl, &d.ReportTbl, &d.AliasListTbl})
            cursor->open();
        // A stored setup of a few kilobytes, as initialization leaves it: the
        // tree must not read it.
        const QString setup = QStringLiteral("rCfg00") + QStringLiteral("[Report]\r\nName=Sales\r\n").repeated(200);
        session.beginTransaction(QStringLiteral("BEGIN"));
        for (int g = 0; g < kGroups; ++g) {
            d.RGroupTbl.insert();
            d.RGroupTbl[QStringLiteral("Report Group")].setString(groupName(g));
            d.RGroupTbl[QStringLiteral("Description")].setString(QStringLiteral("Group %1").arg(kGroups - g, 3, 10, QLatin1Char('0')));
            d.RGroupTbl[QStringLiteral("Disabled")].setBoolean(g % 50 == 49);
            d.RGroupTbl.post();
        }
        for (int l = 0; l < kLinks; ++l) {
            d.GrpLinkTbl.insert();
            d.GrpLinkTbl[QStringLiteral("Access Group")].setString(kStaff);
            d.GrpLinkTbl[QStringLiteral("Report Group")].setString(groupName(l * 2));
            d.GrpLinkTbl[QStringLiteral("Disabled")].setBoolean(false);
            d.GrpLinkTbl.post();
        }
        const QDateTime stamp(QDate(2026, 12, 1), QTime(9, 0));
        for (int r = 0; r < kReports; ++r) {
            d.ReportTbl.insert();
            d.ReportTbl[QStringLiteral("Description")].setString(QStringLiteral("Report %1").arg((r * 7919) % kReports));
            d.ReportTbl[QStringLiteral("Report Group")].setString(groupName(r % kGroups));
            d.ReportTbl[QStringLiteral("Report File")].setString(QStringLiteral("/srv/reports/report%1.rpt").arg(r));
            d.ReportTbl[QStringLiteral("Disabled")].setBoolean(r % 10 == 0);
            d.ReportTbl[QStringLiteral("Current")].setBoolean(true);
            d.ReportTbl[QStringLiteral("File Time Stamp")].setDateTime(stamp);
            d.ReportTbl[QStringLiteral("Configuration")].setString(setup);
            d.ReportTbl.post();
        }
        session.commitTransaction();
    }

    static QString groupName(int g) { return QStringLiteral("G%1").arg(g, 4, 10, QLatin1Char('0')); }
};

Catalogue &testCatalogue()
{
    static Catalogue c;
    return c;
}

SessionContext user(bool manager)
{
    SessionContext s;
    s.userName = manager ? QStringLiteral("Manager") : QStringLiteral("Clerk");
    s.fullName = s.userName;
    s.accessGroup = manager ? QStringLiteral("Admin") : kStaff;
    s.userNumber = manager ? 1 : 2;
    s.rights.runReports = true;
    s.rights.manageReports = manager;
    return s;
}

int buildTree(SessionContext &session)
{
    Catalogue &c = testCatalogue();
    TreportViewTree tree(session, c.session, *c.data, *c.registry);
    tree.build();
    int nodes = 0;
    for (int g = 0; g < tree.rowCount(tree.rootIndex()); ++g)
        nodes += 1 + tree.rowCount(tree.index(g, 0, tree.rootIndex()));
    return nodes;
}

//! The store work of one build, and nothing else.
int storeQueries(const SessionContext &session)
{
    TrptFormData &d = *testCatalogue().data;
    const QString filter = catalogue::reportGroupFilter(session, session.rights.manageReports,
                                                        !session.rights.manageReports, d.GrpLinkTbl);
    d.RGroupTbl.setFilter(filter);
    d.RGroupTbl.setFiltered(!filter.isEmpty());
    const auto groups = d.RGroupTbl.readRows({QStringLiteral("Report Group"), QStringLiteral("Description"),
                                              QStringLiteral("Disabled")});
    d.RGroupTbl.setFiltered(false);
    d.ReportTbl.setFiltered(false);
    const auto reports = d.ReportTbl.readRows({QStringLiteral("Validation #"), QStringLiteral("Description"),
                                               QStringLiteral("Disabled"), QStringLiteral("Report Group")});
    return int(groups.size() + reports.size());
}

void BM_ReportsTree(benchmark::State &state)
{
    SessionContext session = user(state.range(0) != 0);
    int nodes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(nodes = buildTree(session));
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_ReportsTree)->Arg(1)->Arg(0)->ArgName("manager")->Unit(benchmark::kMillisecond);

void BM_StoreQueries(benchmark::State &state)
{
    const SessionContext session = user(state.range(0) != 0);
    int rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = storeQueries(session));
    state.counters["rows"] = rows;
}
BENCHMARK(BM_StoreQueries)->Arg(1)->Arg(0)->ArgName("manager")->Unit(benchmark::kMillisecond);

template<typename Work>
double averageMs(Work work, int rounds)
{
    work(); // warm: statements prepared, pages cached
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the tree's icons are drawn
    benchmark::Initialize(&argc, argv);
    testCatalogue();
    benchmark::RunSpecifiedBenchmarks();

    constexpr int kRounds = 20;
    std::printf("\n%d reports in %d report groups, %d links:\n", kReports, kGroups, kLinks);
    for (const bool manager : {true, false}) {
        SessionContext session = user(manager);
        int nodes = 0;
        const double buildMs = averageMs([&] { nodes = buildTree(session); }, kRounds);
        const double queryMs = averageMs([&] { storeQueries(session); }, kRounds);
        std::printf("  %-34s %6.1f ms for %5d nodes (goal: under 200 ms) - %s; %.2fx its store queries (%.1f ms)\n",
                    manager ? "a report manager (every group):" : "a user through 100 links:", buildMs, nodes,
                    buildMs < 200.0 ? "met" : "NOT met", buildMs / queryMs, queryMs);
    }
    return 0;
}
