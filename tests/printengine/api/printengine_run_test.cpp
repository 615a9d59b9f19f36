/*
 * Runs reports end to end through PrintEngine. Each test gets a fresh scratch folder holding a
 * small SQLite database and report files written from a YAML template, then opens jobs, gives them
 * an export, starts them and waits for them to end. A run goes on by itself after startJob
 * returns, so the tests poll jobStatus through ended() or reading() with qv::test::waitUntil
 * rather than expecting a result at once. The engine needs the order openJob, exportTo
 * (setExportOptions alone is not enough), then startJob, and a job starts at most once; a cancel
 * before the start also uses up that one start. Every failed, cancelled or closed run is checked
 * to leave nothing in out/, and errors are read back through errorCode and errorText on the job's
 * number, or on 0 for failed opens.
 */
#include "printengine/api/printengine.h"
#include "printengine/job/reportrunner.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace qv::pe;

namespace {

//! A scratch folder with shop.sqlite (table items: two rows) and a report
//! that prints a title and one line per item; the output goes to out/.
class RunTest : public ::testing::Test
{
protected:
    // Each test gets its own folder: serial is shared by all fixtures of the process and only
    // grows, so the first test writes run-1 and the next run-2, and files left by one test never
    // meet another.
    void SetUp() override
    {
        // The engine must be open before openJob, which otherwise fails with EngineNotOpen on job
        // 0.
        ASSERT_TRUE(engine.openEngine());
        folder = qv::test::scratchDir() + QStringLiteral("/run-") + QString::number(++serial);
        outFolder = folder + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(outFolder));
        {
            // The connection has its own name so it does not take the default one, and it lives in
            // this block so the database and query handles are gone before removeDatabase below,
            // leaving no handle to the connection when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("run-test"));
            db.setDatabaseName(folder + QStringLiteral("/shop.sqlite"));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE items (item_name TEXT, price REAL)")));
            // The second name holds a comma and double quotes, so the CSV export has to quote it;
            // ARunWritesItsExport looks for it as "a,""b""".
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO items VALUES ('plain', 1), ('a,\"b\"', 2)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("run-test"));
        ASSERT_TRUE(writeReport(QStringLiteral("shop.rpt"),
                                QStringLiteral("{name: Items, file: shop.sqlite, table: items, fields: [{name: ItemName, type: string}]}"),
                                QStringLiteral("Items.ItemName")));
        // A run of this one never ends on its own: it streams a count that
        // does not stop, with no groups or sort, until it is cancelled.
        ASSERT_TRUE(writeReport(QStringLiteral("endless.rpt"),
                                QStringLiteral("{name: Counter, file: shop.sqlite, query: '%1', fields: [{name: X, type: number}]}")
                                    .arg(QLatin1String(endlessQuery)),
                                QStringLiteral("Counter.X")));
        // The job every test starts with, opened from shop.rpt; if the open fails its reason is
        // kept on job 0, which is why the message reads errorText(0).
        job = engine.openJob(folder + QStringLiteral("/shop.rpt"));
        ASSERT_GT(job, 0) << engine.errorText(0).toStdString();
        // csv is only kept here: the job gets no export until a test passes csv to exportTo.
        csv = ExportOptions{ExportOptions::Format::Csv, outFolder + QStringLiteral("/items.csv")};
    }

    // A recursive count with no WHERE clause, so SQLite keeps yielding 1, 2, 3 and on for as long
    // as rows are read.
    static constexpr const char *endlessQuery = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c";

    //! A report in the folder that prints a title and one line per record of
    //! its one table (\a table, a YAML flow mapping) with \a field (a formula's name after "@") on it.
    bool writeReport(const QString &name, const QString &table, const QString &field, const QString &more = {}) const
    {
        // QString::arg fills the placeholders by number: %1 becomes the table mapping, %2 the
        // detail object and %3 any extra top-level keys, placed before sections, so they move the
        // line numbers that load errors cite. A field such as "@Value" becomes "type: formula,
        // formula: Value", while "Items.ItemName" becomes "type: field, field: Items.ItemName".
        // Section 1000 holds the title text and 4000 the per-record object.
        return qv::test::writeText(folder + QLatin1Char('/') + name, QStringLiteral(
            "format: 1\n"
            "tables:\n"
            "  - %1\n"
            "%3"
            "sections:\n"
            "  - code: 1000\n"
            "    objects:\n"
            "      - {type: text, x: 0, y: 0, width: 200, height: 14, text: Item list}\n"
            "  - code: 4000\n"
            "    objects:\n"
            "      - {%2, x: 0, y: 0, width: 200, height: 14}\n")
            .arg(table, field.startsWith(u'@') ? QStringLiteral("type: formula, formula: ") + field.mid(1)
                                               : QStringLiteral("type: field, field: ") + field, more));
    }

    //! Opens \a name exported to \a output and starts it; 0 on failure.
    int startReport(const QString &name, const ExportOptions &output)
    {
        const int started = engine.openJob(folder + QLatin1Char('/') + name);
        // The calls short-circuit: exportTo is tried only on a job that opened and startJob only
        // once the export is accepted, and the error stays where it failed, on 0 for the open or
        // on the new number after it.
        if (started == 0 || !engine.exportTo(started, output) || !engine.startJob(started))
            return 0;
        return started;
    }

    //! Whether the run of \a number has read records (it is well under way).
    bool reading(int number) const
    {
        JobInfo info;
        // Both must hold: the status reads InProgress as soon as startJob returns, before any
        // record may have been fetched, and tests that act on a running job need it past that
        // point.
        return engine.jobStatus(number, &info) == JobStatus::InProgress && info.recordsRead > 0;
    }

    bool ended(int number) const
    {
        const JobStatus status = engine.jobStatus(number);
        // Anything but NotStarted and InProgress counts as ended, which takes in Completed,
        // Failed, Cancelled and None, the last being what a closed or unknown number reports, so a
        // wait on those numbers does not hang.
        return status != JobStatus::NotStarted && status != JobStatus::InProgress;
    }

    // Hidden files are listed too, so a temporary or partial file left by a run shows up in the
    // checks for an empty out/.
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
    // The fresh job has been given no options, so the optional is empty.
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
    // Each bad path is tried through both setExportOptions and exportTo, and each must fail with
    // InvalidValue and a reason naming the case; the blank case shows that a path of spaces counts
    // as none.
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
    // The current folder is switched only around the one call and put back before the assert, so a
    // failure does not leave later tests in another folder; with it at outFolder, "r.txt" is kept
    // as outFolder + "/r.txt".
    ASSERT_TRUE(QDir::setCurrent(outFolder));
    const bool set = engine.setExportOptions(job, ExportOptions{ExportOptions::Format::Text, QStringLiteral("r.txt")});
    QDir::setCurrent(current);
    ASSERT_TRUE(set) << engine.errorText(job).toStdString();
    const auto kept = engine.exportOptions(job);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->format, ExportOptions::Format::Text);
    EXPECT_EQ(kept->path, outFolder + QStringLiteral("/r.txt"));

    // No other job was opened in this test, so job + 1 is unknown and both the getter and exportTo
    // fail on it.
    EXPECT_FALSE(engine.exportOptions(job + 1));
    EXPECT_EQ(engine.errorCode(job + 1), UnknownJob);
    EXPECT_FALSE(engine.exportTo(job + 1, csv));
}

TEST_F(RunTest, AJobNeedsAnOutputAndRunsOnce)
{
    // Export options alone are not an output: exportTo() makes them one.
    ASSERT_TRUE(engine.setExportOptions(job, csv));
    // setExportOptions was accepted, yet the start is refused with NoOutput and the job stays
    // NotStarted, so it can still be given an output and started below.
    EXPECT_FALSE(engine.startJob(job));
    EXPECT_EQ(engine.errorCode(job), NoOutput);
    EXPECT_TRUE(engine.errorText(job).contains(QStringLiteral("no output"))) << engine.errorText(job).toStdString();
    EXPECT_EQ(engine.jobStatus(job), JobStatus::NotStarted);

    ASSERT_TRUE(engine.exportTo(job, csv));
    ASSERT_TRUE(engine.startJob(job)) << engine.errorText(job).toStdString();
    EXPECT_FALSE(engine.startJob(job)) << "a job runs once";
    EXPECT_EQ(engine.errorCode(job), JobStarted);
    ASSERT_TRUE(qv::test::waitUntil([&] { return ended(job); }));

    // A job cancelled before it ever ran cannot be started either: the cancel uses up its one
    // start, and startJob answers JobStarted.
    const int cancelled = engine.openJob(folder + QStringLiteral("/shop.rpt"));
    ASSERT_TRUE(engine.exportTo(cancelled, csv));
    ASSERT_TRUE(engine.cancelJob(cancelled));
    EXPECT_FALSE(engine.startJob(cancelled));
    EXPECT_EQ(engine.errorCode(cancelled), JobStarted);
    // job + 100 was never opened, which gives UnknownJob rather than JobStarted.
    EXPECT_FALSE(engine.startJob(job + 100));
    EXPECT_EQ(engine.errorCode(job + 100), UnknownJob);
}

TEST_F(RunTest, ARunWritesItsExport)
{
    ASSERT_TRUE(engine.exportTo(job, csv));
    ASSERT_TRUE(engine.startJob(job)) << engine.errorText(job).toStdString();
    // The run is on another thread; only after it has ended are the counters and the file final.
    ASSERT_TRUE(qv::test::waitUntil([&] { return ended(job); }));
    JobInfo info;
    ASSERT_EQ(engine.jobStatus(job, &info), JobStatus::Completed) << engine.errorText(job).toStdString();
    // shop.sqlite has two rows and the report has no selection formula, so read, selected and
    // printed all come to 2.
    EXPECT_EQ(info.recordsRead, 2);
    EXPECT_EQ(info.recordsSelected, 2);
    EXPECT_EQ(info.recordsPrinted, 2);
    EXPECT_GE(info.pages, 1);
    const QString text = qv::test::readText(csv.path);
    EXPECT_TRUE(text.contains(QStringLiteral("Item list"))) << text.toStdString();
    // The export ends lines with CR LF, so the first item shows as a line of its own between two
    // CR LF pairs.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nplain\r\n"))) << text.toStdString();
    // Each inner quote is doubled and the whole value wrapped in quotes: a,"b" becomes "a,""b""".
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\"a,\"\"b\"\"\"\r\n"))) << "quoted as RFC 4180 asks: " << text.toStdString();
    EXPECT_EQ(outputFiles(), QStringList{QStringLiteral("items.csv")}) << "nothing else is left beside it";
}

TEST_F(RunTest, AFailedRunLeavesItsErrorAndNoOutput)
{
    // The location is copied from table 0 and only its file changed, so every other setting stays
    // as the report has it.
    TableLocation gone = *engine.tableLocation(job, 0);
    gone.file = folder + QStringLiteral("/gone.sqlite");
    ASSERT_TRUE(engine.setTableLocation(job, 0, gone));
    ASSERT_TRUE(engine.exportTo(job, csv));
    ASSERT_TRUE(engine.startJob(job)) << "the database is opened by the run, not by the start";
    ASSERT_TRUE(qv::test::waitUntil([&] { return ended(job); }));
    EXPECT_EQ(engine.jobStatus(job), JobStatus::Failed);
    EXPECT_EQ(engine.errorCode(job), RunDatabaseError);
    // The failure names the file the run could not open.
    EXPECT_TRUE(engine.errorText(job).contains(QStringLiteral("gone.sqlite"))) << engine.errorText(job).toStdString();
    // A run that fails before printing leaves no export behind, not even an empty one.
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(u' ').toStdString();
}

TEST_F(RunTest, BadInputFailsTheJobWithWhatAndWhere)
{
    // %1 is the database file, %2 the table in it and %3 the name of a second, numeric field, so
    // each case varies just one of them.
    const QString items = QStringLiteral(
        "{name: Items, file: %1, table: %2, fields: [{name: ItemName, type: string}, {name: %3, type: number}]}");
    const QString shop = QStringLiteral("shop.sqlite");
    // A text file with a .sqlite name, long enough that SQLite reads a header from it and then
    // refuses it as not a database.
    ASSERT_TRUE(qv::test::writeText(folder + QStringLiteral("/notes.sqlite"),
                                    QStringLiteral("Some notes, long enough to be read as a database header.\n")));
    // Another connection holds the shop's database with an exclusive lock while a case says so.
    QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("run-test-locker"));
    locker.setDatabaseName(folder + QStringLiteral("/shop.sqlite"));
    ASSERT_TRUE(locker.open());
    // Builds a formulas key holding one formula named Value, which the cases reach through the
    // field "@Value".
    const auto formulas = [](const char *text) {
        return QStringLiteral("formulas:\n  - {name: Value, text: '%1'}\n").arg(QLatin1String(text));
    };
    // Each case gives the table mapping, the detail object, extra keys, whether the database is
    // held locked, the expected code and the parts the error text must hold. In "division by zero"
    // the first row's price is 1, so Price / (Price - 1) is 1 / 0. In "text over the limit" each
    // of the four Replace calls makes ten x's of every x: 10, 100, 1000, 10000, then 100000 x's,
    // far past 65534 characters for either row.
    const struct
    {
        const char *name;
        QString table;
        QString field; //!< on the detail section
        QString more;  //!< further keys of the report
        bool locked;
        int code;
        QStringList says;
    } cases[] = {
        {"missing database", items.arg(QStringLiteral("gone.sqlite"), QStringLiteral("items"), QStringLiteral("Price")),
         QStringLiteral("Items.ItemName"), {}, false, RunDatabaseError,
         {QStringLiteral("table \"Items\""), QStringLiteral("gone.sqlite"), QStringLiteral("does not exist")}},
        {"not a database", items.arg(QStringLiteral("notes.sqlite"), QStringLiteral("items"), QStringLiteral("Price")),
         QStringLiteral("Items.ItemName"), {}, false, RunDatabaseError,
         {QStringLiteral("table \"Items\""), QStringLiteral("file is not a database"), QStringLiteral("notes.sqlite")}},
        {"locked database", items.arg(shop, QStringLiteral("items"), QStringLiteral("Price")),
         QStringLiteral("Items.ItemName"), {}, true, RunDatabaseError,
         {QStringLiteral("table \"Items\""), QStringLiteral("database is locked"), QStringLiteral("shop.sqlite")}},
        {"missing table", items.arg(shop, QStringLiteral("invoices"), QStringLiteral("Price")),
         QStringLiteral("Items.ItemName"), {}, false, RunSchemaError,
         {QStringLiteral("table \"Items\""), QStringLiteral("invoices")}},
        {"missing field", items.arg(shop, QStringLiteral("items"), QStringLiteral("Weight")),
         QStringLiteral("Items.Weight"), {}, false, RunSchemaError,
         {QStringLiteral("table \"Items\""), QStringLiteral("field \"Weight\""), QStringLiteral("price")}},
        {"division by zero", items.arg(shop, QStringLiteral("items"), QStringLiteral("Price")), QStringLiteral("@Value"),
         formulas("{Items.Price} / ({Items.Price} - 1)"), false, 535,
         {QStringLiteral("@Value"), QStringLiteral("Division by zero")}},
        {"text over the limit", items.arg(shop, QStringLiteral("items"), QStringLiteral("Price")), QStringLiteral("@Value"),
         formulas("Replace(Replace(Replace(Replace({Items.ItemName} & \"xxxxxxxxxx\", \"x\", \"xxxxxxxxxx\"),"
                  " \"x\", \"xxxxxxxxxx\"), \"x\", \"xxxxxxxxxx\"), \"x\", \"xxxxxxxxxx\")"),
         false, 535, {QStringLiteral("@Value"), QStringLiteral("longer than 65534 characters")}},
    };
    // Every case rewrites bad.rpt and runs it as a new job; in the "missing field" case the text
    // must also contain "price", a column items does have.
    for (const auto &c : cases) {
        ASSERT_TRUE(writeReport(QStringLiteral("bad.rpt"), c.table, c.field, c.more)) << c.name;
        QSqlQuery lock(locker);
        if (c.locked) {
            // BEGIN EXCLUSIVE takes SQLite's exclusive lock at once and the insert leaves a
            // pending change in the open transaction, so until the ROLLBACK below the run cannot
            // read shop.sqlite.
            ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))) << c.name;
            ASSERT_TRUE(lock.exec(QStringLiteral("INSERT INTO items VALUES ('new', 3)"))) << c.name;
        }
        const int bad = engine.openJob(folder + QStringLiteral("/bad.rpt"));
        ASSERT_GT(bad, 0) << c.name << ": " << engine.errorText(0).toStdString();
        ASSERT_TRUE(engine.exportTo(bad, csv)) << c.name;
        ASSERT_TRUE(engine.startJob(bad)) << c.name << ": " << engine.errorText(bad).toStdString();
        ASSERT_TRUE(qv::test::waitUntil([&] { return ended(bad); }, std::chrono::seconds(60))) << c.name;
        EXPECT_EQ(engine.jobStatus(bad), JobStatus::Failed) << c.name;
        EXPECT_EQ(engine.errorCode(bad), c.code) << c.name << ": " << engine.errorText(bad).toStdString();
        for (const QString &part : c.says)
            EXPECT_TRUE(engine.errorText(bad).contains(part)) << c.name << ": " << part.toStdString() << " is not in "
                                                              << engine.errorText(bad).toStdString();
        EXPECT_FALSE(engine.errorText(bad).contains(QStringLiteral("Unable to"))) << c.name << ": the database's words, not the driver's: "
                                                                              << engine.errorText(bad).toStdString();
        // Closing frees the failed job before the next case opens bad.rpt again, and the out/
        // check follows it.
        EXPECT_TRUE(engine.closeJob(bad));
        EXPECT_TRUE(outputFiles().isEmpty()) << c.name << ": " << outputFiles().join(u' ').toStdString();
        // The lock is released after each locked case so the cases after it can read shop.sqlite
        // again.
        if (c.locked)
            ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK"))) << c.name;
    }
    // The handle is closed and reset before removeDatabase, so no QSqlDatabase refers to the
    // connection when it is removed.
    locker.close();
    locker = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("run-test-locker"));

    // A parameter value of the wrong type never reaches a run: the engine
    // refuses it when it is given, and a report file holding one is refused
    // when it is opened, with the place in the file.
    const QString limit = QStringLiteral("parameters:\n  - {name: Limit, type: number, prompt: Limit%1}\n");
    // This file gives Limit no current value, so it opens and the bad value can be offered through
    // the API instead.
    ASSERT_TRUE(writeReport(QStringLiteral("bad.rpt"), items.arg(shop, QStringLiteral("items"), QStringLiteral("Price")),
                            QStringLiteral("Items.ItemName"), limit.arg(QString())));
    const int bad = engine.openJob(folder + QStringLiteral("/bad.rpt"));
    ASSERT_GT(bad, 0) << engine.errorText(0).toStdString();
    // A string that does not read as a number is refused for a number parameter, and the job's
    // error names the parameter and the value.
    EXPECT_FALSE(engine.addParameterCurrentValue(bad, QStringLiteral("Limit"), QString(),
                                                 TypedValue{TypedValue::Type::String, QStringLiteral("many")}));
    EXPECT_EQ(engine.errorCode(bad), InvalidValue);
    EXPECT_TRUE(engine.errorText(bad).contains(QStringLiteral("Parameter Limit: \"many\" is not a number")))
        << engine.errorText(bad).toStdString();
    ASSERT_TRUE(writeReport(QStringLiteral("bad.rpt"), items.arg(shop, QStringLiteral("items"), QStringLiteral("Price")),
                            QStringLiteral("Items.ItemName"), limit.arg(QStringLiteral(", current: many"))));
    // The open fails, so its error is on job 0.
    EXPECT_EQ(engine.openJob(folder + QStringLiteral("/bad.rpt")), 0);
    EXPECT_TRUE(engine.errorText(0).contains(QStringLiteral("bad.rpt:5:")) && engine.errorText(0).contains(QStringLiteral("\"many\"")))
        << engine.errorText(0).toStdString();
}

TEST_F(RunTest, StatusMovesWhileRunningAndACancelStopsIt)
{
    // endless never ends by itself, so the run is still going when startJob returns and every
    // check below sees it running until the cancel.
    const int endless = startReport(QStringLiteral("endless.rpt"), csv);
    ASSERT_GT(endless, 0) << engine.errorText(endless).toStdString();
    EXPECT_EQ(engine.jobStatus(endless), JobStatus::InProgress) << "start returns while the run goes on";

    // Another thread (the windows' timer) sees the counters move.
    std::atomic<bool> moved{false};
    // The watcher takes its own first sample; the counters must then grow past it and a record be
    // printed within waitUntil's wait, so a frozen counter fails the test.
    std::thread watcher([&] {
        JobInfo first;
        if (engine.jobStatus(endless, &first) != JobStatus::InProgress)
            return;
        moved = qv::test::waitUntil([&] {
            JobInfo now;
            return engine.jobStatus(endless, &now) == JobStatus::InProgress && now.recordsRead > first.recordsRead
                   && now.recordsPrinted > 0;
        });
    });
    watcher.join();
    EXPECT_TRUE(moved);

    // The cancel comes from another thread too, and once that thread is joined the status must
    // already read Cancelled.
    std::thread canceller([&] { engine.cancelJob(endless); });
    canceller.join();
    EXPECT_EQ(engine.jobStatus(endless), JobStatus::Cancelled);
    // Closing waits for the run to end: its partial output is gone by then.
    EXPECT_TRUE(engine.closeJob(endless));
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(csv.path));
}

TEST_F(RunTest, ARunningJobRefusesChanges)
{
    const int endless = startReport(QStringLiteral("endless.rpt"), csv);
    ASSERT_GT(endless, 0) << engine.errorText(endless).toStdString();
    // The changes below are tried only once the run has read records, so they meet a job that is
    // truly running.
    ASSERT_TRUE(qv::test::waitUntil([&] { return reading(endless); }));

    // The run reads the job's report on its own thread: what would change it
    // (or the output it writes) waits until the job has ended.
    TableLocation location = *engine.tableLocation(endless, 0);
    const struct
    {
        const char *name;
        std::function<bool()> call;
    } changes[] = {
        {"setFormula", [&] { return engine.setSelectionFormula(endless, QStringLiteral("true")); }},
        {"setSortField", [&] { return engine.setSortField(endless, 0, QStringLiteral("{Counter.X}"), SortDirection::Descending); }},
        {"setTableLocation", [&] { return engine.setTableLocation(endless, 0, location); }},
        {"setTableLogon", [&] { return engine.setTableLogon(endless, 0, TableLogon{}, true); }},
        {"setSectionFormat", [&] { return engine.setSectionFormat(endless, 4000, *engine.sectionFormat(endless, 4000)); }},
        {"discardSavedData", [&] { return engine.discardSavedData(endless); }},
        {"exportTo", [&] { return engine.exportTo(endless, csv); }},
        {"setExportOptions", [&] { return engine.setExportOptions(endless, csv); }},
    };
    // Each setter fails with JobInProgress and a message that the job is running.
    for (const auto &c : changes) {
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(engine.errorCode(endless), JobInProgress) << c.name;
        EXPECT_TRUE(engine.errorText(endless).contains(QStringLiteral("is running"))) << c.name << ": "
                                                                                       << engine.errorText(endless).toStdString();
    }
    // Reading it is fine, and so is changing another job.
    EXPECT_EQ(engine.selectionFormula(endless), QString());
    EXPECT_TRUE(engine.setSelectionFormula(job, QStringLiteral("true"))) << engine.errorText(job).toStdString();

    // Once cancelJob returns, the job takes changes again at once.
    ASSERT_TRUE(engine.cancelJob(endless));
    EXPECT_TRUE(engine.setSelectionFormula(endless, QStringLiteral("true"))) << "a job that has ended may change again";
    EXPECT_TRUE(engine.closeJob(endless));
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(u' ').toStdString();
}

TEST_F(RunTest, ClosingRunningJobsWaitsForTheirRuns)
{
    // One run streams records without end; the other sits in a query that
    // would count for a long time before its first row (a cancel stops the
    // database in the middle of it).
    ASSERT_TRUE(writeReport(QStringLiteral("slow.rpt"),
                            QStringLiteral("{name: Counter, file: shop.sqlite, query: 'WITH RECURSIVE c(x) AS (SELECT 1"
                                           " UNION ALL SELECT x + 1 FROM c WHERE x < 1000000000) SELECT x % 7 AS k,"
                                           " count(*) AS n FROM c GROUP BY k', fields: [{name: K, type: number}]}"),
                            QStringLiteral("Counter.K")));
    // endless must be reading and slow still InProgress before the engine closes, so closeEngine
    // meets two running runs of different kinds.
    const int endless = startReport(QStringLiteral("endless.rpt"), csv);
    ASSERT_GT(endless, 0);
    // slow writes text to b.txt, a different file from endless's CSV, so each run has its own
    // output to remove.
    const int slow = startReport(QStringLiteral("slow.rpt"),
                                 ExportOptions{ExportOptions::Format::Text, outFolder + QStringLiteral("/b.txt")});
    ASSERT_GT(slow, 0);
    ASSERT_TRUE(qv::test::waitUntil([&] { return reading(endless); }));
    EXPECT_EQ(engine.jobStatus(slow), JobStatus::InProgress);
    // closeEngine returns only once both runs have stopped: their jobs are gone and their partial
    // files removed, as the checks after it show.
    EXPECT_TRUE(engine.closeEngine());
    EXPECT_EQ(engine.jobStatus(endless), JobStatus::None);
    EXPECT_EQ(engine.jobStatus(slow), JobStatus::None);
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(u' ').toStdString();
}

TEST(RunWorker, StackSize)
{
    // 1024 × 1024 bytes, that is 1 MiB, is the least stack a run's thread may get.
    EXPECT_GE(PrintEngine::runStackSize, 1024u * 1024u) << "a run recurses through formulas and groups";
}
