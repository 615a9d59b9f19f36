// Running reports against the sample sales database, through the engine's
// API as the program runs them (openJob, exportTo, startJob, wait for the
// end), against the same work done with the sqlite3 library directly in the
// same run:
// - a report grouped by region and month with sums over one year, printing
//   summaries only, to CSV, against the GROUP BY query fetching every row;
// - the same report printing its details, to CSV, against the SELECT ...
//   ORDER BY written to a CSV file by a plain loop (with the same group rows);
// - the peak resident memory of the summaries-only run and of the details run
//   to text (through the page layout and its page model), at 100,000 and
//   1,000,000 orders, each in a child process of its own;
// - how soon a cancel ends a run: in the middle of a long database query and
//   in the middle of reading.
#include "generator/salesdata.h"
#include "printengine/api/printengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

using namespace qv::pe;

namespace {

//! What a report of the benchmark prints and reads.
struct ReportKind
{
    bool details = false;   //!< details printed, else summaries only
    bool oneYear = true;    //!< the orders of 2023 only, else every order
    bool byAmount = false;  //!< details sorted by amount, no groups: a sort the database cannot take from an index
    //! The month shown by its first order date (a summary), not by the date
    //! field: every object then maps to SQL and the database groups and sums.
    bool monthBySummary = false;
};

QByteArray reportText(const ReportKind &kind)
{
    QByteArray text =
        "format: 1\n"
        "tables:\n"
        "  - name: Customers\n"
        "    file: sales.sqlite\n"
        "    table: customers\n"
        "    fields:\n"
        "      - {name: CustomerId, type: number}\n"
        "      - {name: Name, type: string}\n"
        "      - {name: Region, type: string}\n"
        "  - name: Orders\n"
        "    file: sales.sqlite\n"
        "    table: orders\n"
        "    fields:\n"
        "      - {name: OrderId, type: number}\n"
        "      - {name: CustomerId, type: number}\n"
        "      - {name: OrderDate, type: date}\n"
        "      - {name: Amount, type: currency}\n"
        "links:\n"
        "  - {from: Orders.CustomerId, to: Customers.CustomerId, join: inner}\n";
    if (kind.oneYear)
        text += "recordSelection: \"{Orders.OrderDate} in Date(2023,1,1) to Date(2023,12,31)\"\n";
    if (kind.byAmount) {
        text += "sort:\n"
                "  - {field: \"{Orders.Amount}\", direction: ascending}\n";
    } else {
        text += "groups:\n"
                "  - {name: Region, field: \"{Customers.Region}\", direction: ascending}\n"
                "  - {name: Month, field: \"{Orders.OrderDate}\", condition: 4, direction: ascending}\n";
    }
    text += "sections:\n";
    if (kind.details) {
        text += "  - code: 4000\n"
                "    objects:\n"
                "      - {type: field, field: Orders.OrderDate, format: yyyy-MM-dd, x: 0, y: 0, width: 70, height: 12}\n"
                "      - {type: field, field: Customers.Name, x: 80, y: 0, width: 150, height: 12}\n"
                "      - {type: field, field: Orders.Amount, format: \"0.00\", x: 240, y: 0, width: 70, height: 12,"
                " align: right}\n";
    } else {
        text += "  - {code: 4000, visible: false}\n";
    }
    if (!kind.byAmount) {
        text += "  - code: 5001\n"
                "    objects:\n"
                "      - {type: field, field: Customers.Region, x: 0, y: 0, width: 70, height: 12}\n";
        text += kind.monthBySummary
                    ? "      - {type: summary, function: minimum, field: Orders.OrderDate, group: 1, format: yyyy-MM,"
                      " x: 80, y: 0, width: 70, height: 12}\n"
                    : "      - {type: field, field: Orders.OrderDate, format: yyyy-MM, x: 80, y: 0, width: 70, height: 12}\n";
        text += "      - {type: summary, function: sum, field: Orders.Amount, group: 1, format: \"0.00\", x: 240, y: 0,"
                " width: 70, height: 12, align: right}\n"
                "  - code: 5000\n"
                "    objects:\n"
                "      - {type: field, field: Customers.Region, x: 0, y: 0, width: 70, height: 12}\n"
                "      - {type: summary, function: sum, field: Orders.Amount, group: 0, format: \"0.00\", x: 240, y: 0,"
                " width: 70, height: 12, align: right}\n";
    }
    text += "  - code: 8000\n"
            "    objects:\n"
            "      - {type: summary, function: sum, field: Orders.Amount, format: \"0.00\", x: 240, y: 0, width: 70,"
            " height: 12, align: right}\n";
    return text;
}

const ReportKind summaryReport{false, true, false, true};
const ReportKind summaryByFieldReport{false, true, false, false};
const ReportKind detailReport{true, true, false};
const ReportKind allDetailsReport{true, false, false};
const ReportKind byAmountReport{true, false, true};

QString reportPath(const QString &folder, const ReportKind &kind)
{
    const QString name = kind.byAmount ? QStringLiteral("by-amount")
                                       : QString::fromLatin1(kind.details ? "details" : "summaries")
                                             + QString::fromLatin1(kind.oneYear ? "-2023" : "-all")
                                             + QString::fromLatin1(!kind.details && !kind.monthBySummary ? "-month-field" : "");
    return folder + QLatin1Char('/') + name + QStringLiteral(".rpt");
}

//! The folder holding sales.sqlite with \a orders orders and the reports over
//! it, made once and kept for later runs in \a dataDir.
std::optional<QString> prepareFolder(const QString &dataDir, int orders)
{
    const QString folder = dataDir + QStringLiteral("/orders-") + QString::number(orders);
    if (!QDir().mkpath(folder))
        return std::nullopt;
    const QString database = folder + QStringLiteral("/sales.sqlite");
    if (!QFileInfo::exists(database)) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!qv::samples::createSalesDatabase(database, orders, &error)) {
            std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(database), qPrintable(error));
            return std::nullopt;
        }
        std::printf("made %s in %.1f s\n", qPrintable(database), double(timer.elapsed()) / 1000);
    }
    for (const ReportKind &kind : {summaryReport, summaryByFieldReport, detailReport, allDetailsReport, byAmountReport}) {
        QFile file(reportPath(folder, kind));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(reportText(kind)) < 0)
            return std::nullopt;
    }
    return folder;
}

bool ended(JobStatus status)
{
    return status != JobStatus::NotStarted && status != JobStatus::InProgress;
}

void pause() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }

//! Opens a job on \a report exporting to \a out and starts it; 0 on failure.
int startRun(PrintEngine &engine, const QString &report, ExportOptions::Format format, const QString &out)
{
    QFile::remove(out);
    const int job = engine.openJob(report);
    if (job <= 0) {
        std::fprintf(stderr, "openJob: %s\n", qPrintable(engine.errorText(0)));
        return 0;
    }
    if (!engine.exportTo(job, ExportOptions{format, out}) || !engine.startJob(job)) {
        std::fprintf(stderr, "start: %s\n", qPrintable(engine.errorText(job)));
        engine.closeJob(job);
        return 0;
    }
    return job;
}

struct RunFigures
{
    double ms = -1; //!< from startJob to the end published, -1 on failure
    JobInfo info;
};

//! Runs \a report to \a out through the API and waits for its end.
RunFigures runThroughApi(PrintEngine &engine, const QString &report, ExportOptions::Format format, const QString &out)
{
    RunFigures figures;
    QElapsedTimer timer;
    timer.start();
    const int job = startRun(engine, report, format, out);
    if (!job)
        return figures;
    while (!ended(engine.jobStatus(job)))
        pause();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (engine.jobStatus(job, &figures.info) == JobStatus::Completed)
        figures.ms = ms;
    else
        std::fprintf(stderr, "run of %s: %s\n", qPrintable(report), qPrintable(engine.errorText(job)));
    engine.closeJob(job);
    return figures;
}

// --- the baselines through sqlite3

sqlite3 *openDatabase(const QString &folder)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/sales.sqlite"));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3_open: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

const char *const groupByQuery =
    "SELECT c.region, substr(o.order_date, 1, 7) AS month, sum(o.amount)"
    " FROM orders o JOIN customers c ON c.customer_id = o.customer_id"
    " WHERE o.order_date BETWEEN '2023-01-01' AND '2023-12-31'"
    " GROUP BY c.region, month ORDER BY c.region, month";

const char *const detailQuery =
    "SELECT c.region, o.order_date, c.name, o.amount"
    " FROM orders o JOIN customers c ON c.customer_id = o.customer_id"
    " WHERE o.order_date BETWEEN '2023-01-01' AND '2023-12-31'"
    " ORDER BY c.region, o.order_date";

//! \a sql prepared on the database in \a folder (opened into \a db); null,
//! with the database closed and the reason printed, on failure.
sqlite3_stmt *prepareQuery(const QString &folder, const char *sql, sqlite3 **db)
{
    *db = openDatabase(folder);
    if (!*db)
        return nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(*db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(*db));
        sqlite3_close(*db);
        *db = nullptr;
        return nullptr;
    }
    return stmt;
}

//! The GROUP BY query, every row fetched, the region and report totals
//! added up as the rows come. Answers the milliseconds, -1 on failure.
double groupByBaseline(const QString &folder, int *rows)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = prepareQuery(folder, groupByQuery, &db);
    if (!stmt)
        return -1;
    double regionTotal = 0, total = 0;
    std::string region;
    int count = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const char *r = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        if (region != r) {
            region = r;
            regionTotal = 0;
        }
        const double sum = sqlite3_column_double(stmt, 2);
        regionTotal += sum;
        total += sum;
        ++count;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    *rows = count;
    volatile double keep = total + regionTotal;
    (void)keep;
    return double(timer.nsecsElapsed()) / 1e6;
}

//! The detail query written to \a out as CSV: one row per order, a row per
//! month and per region with its sum where it ends, and the total.
double detailBaseline(const QString &folder, const QString &out, int *rows)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = prepareQuery(folder, detailQuery, &db);
    if (!stmt)
        return -1;
    FILE *file = std::fopen(QFile::encodeName(out).constData(), "w");
    if (!file) {
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return -1;
    }
    std::string region, month;
    double monthSum = 0, regionSum = 0, total = 0;
    int count = 0;
    const auto endMonth = [&]() {
        std::fprintf(file, "%s,%s,%.2f\r\n", region.c_str(), month.c_str(), monthSum);
        monthSum = 0;
    };
    const auto endRegion = [&]() {
        std::fprintf(file, "%s,%.2f\r\n", region.c_str(), regionSum);
        regionSum = 0;
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const char *r = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        const char *date = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
        const bool newRegion = count == 0 || region != r;
        const bool newMonth = newRegion || std::strncmp(month.c_str(), date, 7) != 0;
        if (count > 0 && newMonth)
            endMonth();
        if (count > 0 && newRegion)
            endRegion();
        if (newRegion)
            region = r;
        if (newMonth)
            month.assign(date, 7);
        const double amount = sqlite3_column_double(stmt, 3);
        std::fprintf(file, "%s,%s,%.2f\r\n", date, reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)), amount);
        monthSum += amount;
        regionSum += amount;
        total += amount;
        ++count;
    }
    if (count > 0) {
        endMonth();
        endRegion();
    }
    std::fprintf(file, "%.2f\r\n", total);
    std::fclose(file);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    *rows = count;
    return double(timer.nsecsElapsed()) / 1e6;
}

// --- memory, in a child process per case

//! A line of /proc/self/status in kB ("VmHWM", "VmRSS"), or -1.
long statusKilobytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

//! The child's side: runs one report, prints "before peak maxrss read printed pages ms".
int childMain(const QString &kindName, const QString &folder)
{
    // "details": every order's details to CSV, which shows what the run
    // itself holds apart from the page model that "text" goes through.
    const bool text = kindName == QLatin1String("text");
    const bool details = text || kindName == QLatin1String("details");
    PrintEngine engine;
    engine.openEngine();
    const long before = statusKilobytes("VmRSS");
    const QString report = reportPath(folder, details ? allDetailsReport : summaryReport);
    const QString out = folder + (text ? QStringLiteral("/child.txt") : QStringLiteral("/child.csv"));
    const RunFigures run =
        runThroughApi(engine, report, text ? ExportOptions::Format::Text : ExportOptions::Format::Csv, out);
    QFile::remove(out);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld %ld %ld %d %d %d %.1f\n", before, statusKilobytes("VmHWM"), long(usage.ru_maxrss),
                run.info.recordsRead, run.info.recordsPrinted, run.info.pages, run.ms);
    return run.ms < 0 ? 1 : 0;
}

struct ChildFigures
{
    long before = -1, peak = -1, maxrss = -1;
    int read = 0, printed = 0, pages = 0;
    double ms = -1;
};

std::optional<ChildFigures> runChild(const QString &kindName, const QString &folder)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), kindName, folder});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 7)
        return std::nullopt;
    return ChildFigures{parts[0].toLong(), parts[1].toLong(), parts[2].toLong(), parts[3].toInt(),
                        parts[4].toInt(),  parts[5].toInt(),  parts[6].toDouble()};
}

// --- cancel

struct CancelFigures
{
    double toStatusMs = -1; //!< cancelJob to status 5
    double toEndMs = -1;    //!< cancelJob to the run's end (its thread joined, its output removed)
    int readBefore = 0;     //!< records read when the cancel came
    bool outputLeft = false;
};

//! Starts \a report, waits until \a ready says the run is where the cancel
//! should hit it, cancels, and times the status and the run's end.
template<typename Ready>
std::optional<CancelFigures> cancelRun(PrintEngine &engine, const QString &report, const QString &out, Ready ready)
{
    const int job = startRun(engine, report, ExportOptions::Format::Csv, out);
    if (!job)
        return std::nullopt;
    QElapsedTimer sinceStart;
    sinceStart.start();
    JobInfo info;
    while (engine.jobStatus(job, &info) == JobStatus::InProgress && !ready(info, sinceStart.nsecsElapsed() / 1000000))
        pause();
    if (engine.jobStatus(job, &info) != JobStatus::InProgress) {
        std::fprintf(stderr, "the run ended before the cancel: %s\n", qPrintable(engine.errorText(job)));
        engine.closeJob(job);
        return std::nullopt;
    }
    CancelFigures figures;
    figures.readBefore = info.recordsRead;
    QElapsedTimer timer;
    timer.start();
    engine.cancelJob(job);
    while (engine.jobStatus(job) != JobStatus::Cancelled)
        pause();
    figures.toStatusMs = double(timer.nsecsElapsed()) / 1e6;
    engine.closeJob(job); // waits for the run to end
    figures.toEndMs = double(timer.nsecsElapsed()) / 1e6;
    figures.outputLeft = QFileInfo::exists(out);
    return figures;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

double best(const std::vector<double> &v) { return v.empty() ? -1 : *std::min_element(v.begin(), v.end()); }

void usage()
{
    std::fprintf(stderr,
                 "usage: bench_report_run [--orders N[,N...]] [--repeat N] [--data FOLDER]\n"
                 "  --orders   order counts of the sample databases (default 100000,1000000)\n"
                 "  --repeat   runs of each timed case; the best is compared (default 3)\n"
                 "  --data     keep the databases in FOLDER for later runs (default: a temporary folder)\n");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the layout measures text with Qt Gui's font metrics
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return childMain(args[2], args[3]);

    std::vector<int> orderCounts{100000, 1000000};
    int repeat = 3;
    QString dataDir;
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--orders") && hasValue) {
            orderCounts.clear();
            for (const QString &n : args[++i].split(QLatin1Char(',')))
                orderCounts.push_back(n.toInt());
        } else if (args[i] == QLatin1String("--repeat") && hasValue) {
            repeat = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--data") && hasValue) {
            dataDir = QDir(args[++i]).absolutePath();
        } else {
            usage();
            return 2;
        }
    }
    QTemporaryDir temporary;
    if (dataDir.isEmpty())
        dataDir = temporary.path();

    std::printf("Times: best of %d runs, steady clock (1 ns), the end of a run seen by polling its status every "
                "0.1 ms.\nMemory: kB from /proc (VmRSS before the run, VmHWM after), 4 kB pages.\n\n",
                repeat);
    PrintEngine engine;
    engine.openEngine();
    bool failed = false;
    QString largest;
    int largestDetails = 0;
    for (const int orders : orderCounts) {
        const auto folder = prepareFolder(dataDir, orders);
        if (!folder)
            return 1;
        largest = *folder;
        std::vector<double> summaryRuns, fieldMonthRuns, groupByRuns, detailRuns, loopRuns;
        RunFigures summary, detail;
        int groupRows = 0, detailRows = 0;
        const QString csv = *folder + QStringLiteral("/run.csv");
        const QString loopCsv = *folder + QStringLiteral("/loop.csv");
        for (int i = 0; i < repeat; ++i) {
            summary = runThroughApi(engine, reportPath(*folder, summaryReport), ExportOptions::Format::Csv, csv);
            summaryRuns.push_back(summary.ms);
            fieldMonthRuns.push_back(
                runThroughApi(engine, reportPath(*folder, summaryByFieldReport), ExportOptions::Format::Csv, csv).ms);
            groupByRuns.push_back(groupByBaseline(*folder, &groupRows));
            detail = runThroughApi(engine, reportPath(*folder, detailReport), ExportOptions::Format::Csv, csv);
            detailRuns.push_back(detail.ms);
            loopRuns.push_back(detailBaseline(*folder, loopCsv, &detailRows));
        }
        QFile::remove(csv);
        QFile::remove(loopCsv);
        if (best(summaryRuns) < 0 || best(detailRuns) < 0 || best(groupByRuns) < 0 || best(loopRuns) < 0) {
            failed = true;
            continue;
        }
        largestDetails = detailRows;
        std::printf("%d orders, 2023 (%d records read by the summaries run, %d groups in SQL; %d details)\n", orders,
                    summary.info.recordsRead, groupRows, detailRows);
        std::printf("  %-44s %10.1f ms (median %.1f)\n", "summaries-only report to CSV", best(summaryRuns),
                    median(summaryRuns));
        std::printf("  %-44s %10.1f ms (median %.1f)\n", "GROUP BY through sqlite3", best(groupByRuns),
                    median(groupByRuns));
        std::printf("  %-44s %10.2fx (goal <= 1.5x)\n", "ratio", best(summaryRuns) / best(groupByRuns));
        std::printf("  %-44s %10.1f ms (median %.1f)\n", "the same, month shown by its date field", best(fieldMonthRuns),
                    median(fieldMonthRuns));
        std::printf("  %-44s %10.2fx (grouped in the run, not the database)\n", "ratio",
                    best(fieldMonthRuns) / best(groupByRuns));
        std::printf("  %-44s %10.1f ms (median %.1f)\n", "details report to CSV", best(detailRuns), median(detailRuns));
        std::printf("  %-44s %10.1f ms (median %.1f)\n", "SELECT ... ORDER BY to CSV by a loop", best(loopRuns),
                    median(loopRuns));
        std::printf("  %-44s %10.2fx (goal <= 2x)\n\n", "ratio", best(detailRuns) / best(loopRuns));
    }

    std::printf("Peak resident memory, one child process per run\n");
    std::printf("  %-34s %9s %9s %9s %9s %9s %7s\n", "run", "orders", "read", "printed", "before kB", "peak kB",
                "pages");
    for (const int orders : orderCounts) {
        const QString folder = dataDir + QStringLiteral("/orders-") + QString::number(orders);
        for (const char *kind : {"summaries", "details", "text"}) {
            const auto figures = runChild(QString::fromLatin1(kind), folder);
            if (!figures) {
                std::printf("  %s at %d orders: the child failed\n", kind, orders);
                failed = true;
                continue;
            }
            std::printf("  %-34s %9d %9d %9d %9ld %9ld %7d\n",
                        std::strcmp(kind, "text") == 0      ? "every order's details to text"
                        : std::strcmp(kind, "details") == 0 ? "every order's details to CSV"
                                                            : "summaries-only, 2023, to CSV",
                        orders, figures->read, figures->printed, figures->before, figures->peak, figures->pages);
        }
    }

    std::printf("\nCancel, at %s (max of 5 tries each)\n", qPrintable(QFileInfo(largest).fileName()));
    const QString out = largest + QStringLiteral("/cancelled.csv");
    struct Case
    {
        const char *name;
        ReportKind kind;
        bool inQuery;
    } cases[] = {
        {"in the query (ORDER BY amount, no index)", byAmountReport, true},
        {"while reading (details, 2023)", detailReport, false},
    };
    for (const Case &c : cases) {
        double toStatus = 0, toEnd = 0;
        int hits = 0;
        bool outputLeft = false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            // In the query: 20, 40, ... ms after the start, before a record came;
            // while reading: after an eighth, two eighths, ... of the records.
            const auto figures = cancelRun(engine, reportPath(largest, c.kind), out, [&](const JobInfo &info, qint64 ms) {
                if (c.inQuery)
                    return ms >= 20 * (attempt + 1);
                return info.recordsRead >= (attempt + 1) * largestDetails / 8;
            });
            if (!figures)
                continue;
            if (c.inQuery && figures->readBefore > 0)
                std::printf("  (try %d came after the query had returned records: %d read)\n", attempt + 1,
                            figures->readBefore);
            toStatus = std::max(toStatus, figures->toStatusMs);
            toEnd = std::max(toEnd, figures->toEndMs);
            outputLeft = outputLeft || figures->outputLeft;
            ++hits;
        }
        if (hits == 0) {
            failed = true;
            continue;
        }
        std::printf("  %-44s status 5 after %.3f ms, run ended after %.1f ms (goal 200 ms)%s\n", c.name, toStatus,
                    toEnd, outputLeft ? "; output left behind!" : "");
    }
    engine.closeEngine();
    return failed ? 1 : 0;
}
