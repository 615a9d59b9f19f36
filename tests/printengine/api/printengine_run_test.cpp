#include "printengine/api/printengine.h"
#include "printengine/job/reportrunner.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qv::pe;

namespace {

//! A scratch folder with shop.sqlite (table items: two rows) and a report
//! that prints a title and one line per item; the output goes to out/.
class RunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.openEngine());
        folder = qv::test::scratchDir() + QStringLiteral("/run-") + QString::number(++serial);
        outFolder = folder + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(outFolder));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("run-test"));
            db.setDatabaseName(folder + QStringLiteral("/shop.sqlite"));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE items (item_name TEXT, price REAL)")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO items VALUES ('plain', 1), ('a,\"b\"', 2)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("run-test"));
        ASSERT_TRUE(qv::test::writeText(folder + QStringLiteral("/shop.rpt"), QStringLiteral(
            "format: 1\n"
            "tables:\n"
            "  - {name: Items, file: shop.sqlite, table: items, fields: [{name: ItemName, type: string}]}\n"
            "sections:\n"
            "  - code: 1000\n"
            "    objects:\n"
            "      - {type: text, x: 0, y: 0, width: 200, height: 14, text: Item list}\n"
            "  - code: 4000\n"
            "    objects:\n"
            "      - {type: field, field: Items.ItemName, x: 0, y: 0, width: 200, height: 14}\n")));
        job = engine.openJob(folder + QStringLiteral("/shop.rpt"));
        ASSERT_GT(job, 0) << engine.errorText(0).toStdString();
        csv = ExportOptions{ExportOptions::Format::Csv, outFolder + QStringLiteral("/items.csv")};
    }

    void TearDown() override { qunsetenv("QV_STANDIN_BUSY_RUN"); }

    bool ended(int number) const
    {
        const JobStatus status = engine.jobStatus(number);
        return status != JobStatus::NotStarted && status != JobStatus::InProgress;
    }

    QStringList outputFiles() const { return QDir(outFolder).entryList(QDir::Files | QDir::Hidden); }

    static inline int serial = 0;
    PrintEngine engine;
    QString folder, outFolder;
    ExportOptions csv;
    int job = 0;
};

} // namespace

TEST_F(RunTest, ExportOptionsAreChecked)
{
    EXPECT_FALSE(engine.exportOptions(job)) << "none given yet";
    EXPECT_EQ(engine.errorCode(job), NoError) << "having no options is not a failure";

    const struct
    {
        const char *name;
        QString path;
        const char *says;
    } refused[] = {
        {"empty", QString(), "no file given"},
        {"blank", QStringLiteral("  "), "no file given"},
        {"a folder", outFolder, "is a folder"},
        {"a missing folder", folder + QStringLiteral("/nowhere/items.csv"), "does not exist"},
    };
    for (const auto &c : refused) {
        for (const bool exporting : {false, true}) {
            const ExportOptions options{ExportOptions::Format::Text, c.path};
            EXPECT_FALSE(exporting ? engine.exportTo(job, options) : engine.setExportOptions(job, options)) << c.name;
            EXPECT_EQ(engine.errorCode(job), InvalidValue) << c.name;
            EXPECT_TRUE(engine.errorText(job).contains(QLatin1String(c.says))) << c.name << ": "
                                                                               << engine.errorText(job).toStdString();
        }
    }
    EXPECT_FALSE(engine.exportOptions(job)) << "refused options are not kept";

    // A relative path is kept absolute, so the run does not depend on the current folder.
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(outFolder));
    const bool set = engine.setExportOptions(job, ExportOptions{ExportOptions::Format::Text, QStringLiteral("r.txt")});
    QDir::setCurrent(current);
    ASSERT_TRUE(set) << engine.errorText(job).toStdString();
    const auto kept = engine.exportOptions(job);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->format, ExportOptions::Format::Text);
    EXPECT_EQ(kept->path, outFolder + QStringLiteral("/r.txt"));

    EXPECT_FALSE(engine.exportOptions(job + 1));
    EXPECT_EQ(engine.errorCode(job + 1), UnknownJob);
    EXPECT_FALSE(engine.exportTo(job + 1, csv));
}

TEST_F(RunTest, AJobNeedsAnOutputAndRunsOnce)
{
    // Export options alone are not an output: exportTo() makes them one.
    ASSERT_TRUE(engine.setExportOptions(job, csv));
    EXPECT_FALSE(engine.startJob(job));
    EXPECT_EQ(engine.errorCode(job), NoOutput);
    EXPECT_TRUE(engine.errorText(job).contains(QStringLiteral("no output"))) << engine.errorText(job).toStdString();
    EXPECT_EQ(engine.jobStatus(job), JobStatus::NotStarted);

    ASSERT_TRUE(engine.exportTo(job, csv));
    ASSERT_TRUE(engine.startJob(job)) << engine.errorText(job).toStdString();
    EXPECT_FALSE(engine.startJob(job)) << "a job runs once";
    EXPECT_EQ(engine.errorCode(job), JobStarted);
    ASSERT_TRUE(qv::test::waitUntil([&] { return ended(job); }));

    const int cancelled = engine.openJob(folder + QStringLiteral("/shop.rpt"));
    ASSERT_TRUE(engine.exportTo(cancelled, csv));
    ASSERT_TRUE(engine.cancelJob(cancelled));
    EXPECT_FALSE(engine.startJob(cancelled));
    EXPECT_EQ(engine.errorCode(cancelled), JobStarted);
    EXPECT_FALSE(engine.startJob(job + 100));
    EXPECT_EQ(engine.errorCode(job + 100), UnknownJob);
}

TEST_F(RunTest, ARunWritesItsExport)
{
    ASSERT_TRUE(engine.exportTo(job, csv));
    ASSERT_TRUE(engine.startJob(job)) << engine.errorText(job).toStdString();
    ASSERT_TRUE(qv::test::waitUntil([&] { return ended(job); }));
    JobInfo info;
    ASSERT_EQ(engine.jobStatus(job, &info), JobStatus::Completed) << engine.errorText(job).toStdString();
    EXPECT_EQ(info.recordsRead, 2);
    EXPECT_EQ(info.recordsSelected, 2);
    EXPECT_EQ(info.recordsPrinted, 2);
    EXPECT_GE(info.pages, 1);
    const QString text = qv::test::readText(csv.path);
    EXPECT_TRUE(text.contains(QStringLiteral("Item list"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nplain\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\"a,\"\"b\"\"\"\r\n"))) << "quoted as RFC 4180 asks: " << text.toStdString();
    EXPECT_EQ(outputFiles(), QStringList{QStringLiteral("items.csv")}) << "nothing else is left beside it";
}

TEST_F(RunTest, AFailedRunLeavesItsErrorAndNoOutput)
{
    TableLocation gone = *engine.tableLocation(job, 0);
    gone.file = folder + QStringLiteral("/gone.sqlite");
    ASSERT_TRUE(engine.setTableLocation(job, 0, gone));
    ASSERT_TRUE(engine.exportTo(job, csv));
    ASSERT_TRUE(engine.startJob(job)) << "the database is opened by the run, not by the start";
    ASSERT_TRUE(qv::test::waitUntil([&] { return ended(job); }));
    EXPECT_EQ(engine.jobStatus(job), JobStatus::Failed);
    EXPECT_EQ(engine.errorCode(job), RunDatabaseError);
    EXPECT_TRUE(engine.errorText(job).contains(QStringLiteral("gone.sqlite"))) << engine.errorText(job).toStdString();
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(u' ').toStdString();
}

TEST_F(RunTest, StatusMovesWhileRunningAndACancelStopsIt)
{
    // The stand-in run keeps counting until it is cancelled.
    qputenv("QV_STANDIN_BUSY_RUN", "1");
    ASSERT_TRUE(engine.exportTo(job, csv));
    ASSERT_TRUE(engine.startJob(job)) << engine.errorText(job).toStdString();
    EXPECT_EQ(engine.jobStatus(job), JobStatus::InProgress) << "start returns while the run goes on";

    // Another thread (the windows' timer) sees the counters move.
    std::atomic<bool> moved{false};
    std::thread watcher([&] {
        JobInfo first;
        if (engine.jobStatus(job, &first) != JobStatus::InProgress)
            return;
        moved = qv::test::waitUntil([&] {
            JobInfo now;
            return engine.jobStatus(job, &now) == JobStatus::InProgress && now.recordsRead > first.recordsRead;
        });
    });
    watcher.join();
    EXPECT_TRUE(moved);

    std::thread canceller([&] { engine.cancelJob(job); });
    canceller.join();
    EXPECT_EQ(engine.jobStatus(job), JobStatus::Cancelled);
    // Closing waits for the run to end: its partial output is gone by then.
    EXPECT_TRUE(engine.closeJob(job));
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(csv.path));
}

TEST_F(RunTest, ClosingRunningJobsWaitsForTheirRuns)
{
    qputenv("QV_STANDIN_BUSY_RUN", "1");
    const int second = engine.openJob(folder + QStringLiteral("/shop.rpt"));
    ASSERT_TRUE(engine.exportTo(job, csv));
    ASSERT_TRUE(engine.exportTo(second, ExportOptions{ExportOptions::Format::Text, outFolder + QStringLiteral("/b.txt")}));
    ASSERT_TRUE(engine.startJob(job));
    ASSERT_TRUE(engine.startJob(second));
    ASSERT_TRUE(qv::test::waitUntil([&] {
        JobInfo a, b;
        engine.jobStatus(job, &a);
        engine.jobStatus(second, &b);
        return a.recordsRead > 0 && b.recordsRead > 0;
    }));
    EXPECT_TRUE(engine.closeEngine());
    EXPECT_EQ(engine.jobStatus(job), JobStatus::None);
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(u' ').toStdString();
}

TEST(RunWorker, StackSize)
{
    EXPECT_GE(PrintEngine::runStackSize, 1024u * 1024u) << "a run recurses through formulas and groups";
}
