/*
 * Checks PrintEngine's session and per-job API without running reports: opening and closing the
 * engine and its jobs, job numbers, and how each call reports failure. A call on a job sets that
 * job's errorCode and errorText, while a failed openJob leaves its error on job 0, which a later
 * good open clears. Jobs opened from one report file are independent copies, so setters on one
 * change neither another job nor the file. The tests use the fixture reports salesReport() and
 * customerReport() and depend on their contents: counts, section codes, formulas and group
 * options.
 */
#include "printengine/api/printengine.h"
#include "printengine/model/reportloader.h"
#include "printengine/reportfixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qv::pe;

namespace {

using qv::test::customerReport;
using qv::test::salesReport;

// SHA-256 of the whole file, used to show that closing a changed job writes nothing back to its
// report; a file that cannot be opened fails the test.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Writes text as the whole of a file named name in dir and returns its path; a file that cannot be
// opened fails the test, but the path is still returned.
QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &text)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

class PrintEngineTest : public ::testing::Test
{
protected:
    // Each test starts with an open engine, since no job can be opened before it.
    void SetUp() override { ASSERT_TRUE(engine.openEngine()); }
    PrintEngine engine;
};

} // namespace

TEST(PrintEngineSession, OpenCloseAndVersions)
{
    // Nothing works before openEngine: versionOf is empty and openJob gives 0, each leaving
    // EngineNotOpen on job 0.
    PrintEngine engine;
    EXPECT_FALSE(engine.versionOf(Component::Engine));
    EXPECT_EQ(engine.errorCode(0), EngineNotOpen);
    EXPECT_EQ(engine.openJob(salesReport()), 0);
    EXPECT_EQ(engine.errorCode(0), EngineNotOpen);

    EXPECT_TRUE(engine.openEngine());
    EXPECT_TRUE(engine.openEngine()); // idempotent
    const auto lib = engine.versionOf(Component::Library);
    const auto eng = engine.versionOf(Component::Engine);
    ASSERT_TRUE(lib && eng);
    EXPECT_GE(eng->majorNumber, 1);
    // The minor number is written with two digits: {1, 5} becomes "1.05" and {2, 10} "2.10".
    EXPECT_EQ((Version{1, 5}).text(), QStringLiteral("1.05"));
    EXPECT_EQ((Version{2, 10}).text(), QStringLiteral("2.10"));

    const int job = engine.openJob(salesReport());
    ASSERT_GT(job, 0);
    EXPECT_TRUE(engine.closeEngine()); // closes the jobs too
    EXPECT_TRUE(engine.closeEngine());
    // After closeEngine the job's number is gone: status None, a count of -1, and EngineNotOpen
    // rather than UnknownJob as its error.
    EXPECT_EQ(engine.jobStatus(job), JobStatus::None);
    EXPECT_EQ(engine.sectionCount(job), -1);
    EXPECT_EQ(engine.errorCode(job), EngineNotOpen);
}

TEST_F(PrintEngineTest, JobsOpenCloseAndStatus)
{
    const int a = engine.openJob(salesReport());
    const int b = engine.openJob(customerReport());
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    // jobs() lists the open jobs in the order they were opened.
    EXPECT_EQ(engine.jobs(), (QList<int>{a, b}));
    EXPECT_EQ(engine.errorCode(a), NoError);
    EXPECT_TRUE(engine.errorText(a).isEmpty());

    JobInfo info;
    // recordsRead is preset to 9 so the check shows jobStatus overwrites the info even for a job
    // that never ran.
    info.recordsRead = 9;
    EXPECT_EQ(engine.jobStatus(a, &info), JobStatus::NotStarted);
    EXPECT_EQ(info.recordsRead, 0);

    EXPECT_TRUE(engine.closeJob(a));
    EXPECT_EQ(engine.jobStatus(a), JobStatus::None);
    // A closed number is unknown: closing or cancelling it again fails with UnknownJob.
    EXPECT_FALSE(engine.closeJob(a)); // unknown job
    EXPECT_EQ(engine.errorCode(a), UnknownJob);
    EXPECT_FALSE(engine.cancelJob(a));
    // A job that was never started can be cancelled, and then reports Cancelled.
    EXPECT_TRUE(engine.cancelJob(b));
    EXPECT_EQ(engine.jobStatus(b), JobStatus::Cancelled);
    EXPECT_EQ(engine.jobs(), QList<int>{b});
}

TEST(PrintEngineThreads, StatusAndCancelFromAnotherThreadWhileJobsOpenAndClose)
{
    QTemporaryDir dir;
    // A minimal report with no tables, so jobs from it open and close quickly and are never run.
    const QString path = writeFile(dir, "small.rpt", "format: 1\ntitle: Small\n");
    PrintEngine engine;
    ASSERT_TRUE(engine.openEngine());

    // A watcher asks the status of and cancels the newest job and the next
    // number, while this thread opens and closes jobs as fast as it can.
    std::atomic<int> newest = 0;
    // started lets the main loop wait until the watcher is running, and done ends the watcher's
    // loop.
    std::atomic<bool> started = false, done = false;
    std::atomic<int> unexpected = 0;
    // No job here is ever started, so the watcher counts as unexpected any status other than None,
    // NotStarted or Cancelled, any nonzero recordsRead, and more than one open job, since this
    // thread closes each job before opening the next. newest starts at 0, so the first rounds ask
    // about jobs 0 and 1.
    std::thread watcher([&] {
        started = true;
        while (!done.load()) {
            const int n = newest.load();
            for (int job : {n, n + 1}) {
                JobInfo info;
                const JobStatus status = engine.jobStatus(job, &info);
                if (status != JobStatus::None && status != JobStatus::NotStarted && status != JobStatus::Cancelled)
                    ++unexpected;
                if (info.recordsRead != 0)
                    ++unexpected;
                engine.cancelJob(job);
                if (engine.jobs().size() > 1)
                    ++unexpected;
            }
        }
    });
    while (!started.load())
        std::this_thread::yield();
    int opened = 0;
    // 500 rounds of open, status and close; a failed open stops the loop, and the count of opens
    // then shows the shortfall.
    for (int round = 0; round < 500; ++round) {
        const int job = engine.openJob(path);
        if (job <= 0)
            break;
        ++opened;
        newest = job;
        const JobStatus status = engine.jobStatus(job);
        // The watcher may cancel the job between the open and this check, so Cancelled is allowed
        // as well as NotStarted.
        EXPECT_TRUE(status == JobStatus::NotStarted || status == JobStatus::Cancelled) << int(status);
        EXPECT_TRUE(engine.closeJob(job));
        EXPECT_EQ(engine.jobStatus(job), JobStatus::None);
    }
    done = true;
    watcher.join();
    EXPECT_EQ(opened, 500) << engine.errorText(0).toStdString();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_TRUE(engine.jobs().isEmpty());
    EXPECT_EQ(engine.errorCode(0), NoError) << "cancelling a closed job is no failure to keep";
}

TEST(PrintEngineSession, ThePreviewComesFromTheWindows)
{
    // A factory whose showPreview only answers true; the test checks who holds the factory, not
    // any preview.
    struct Factory : PreviewFactory
    {
        bool showPreview(PrintEngine &, int) override { return true; }
    };
    PrintEngine engine;
    EXPECT_EQ(engine.previewFactory(), nullptr) << "no preview unless the windows give one";
    auto factory = std::make_unique<Factory>();
    PreviewFactory *given = factory.get();
    // The engine takes the factory over, previewFactory() hands back the same pointer, and setting
    // nullptr leaves the engine with none.
    engine.setPreviewFactory(std::move(factory));
    EXPECT_EQ(engine.previewFactory(), given);
    engine.setPreviewFactory(nullptr);
    EXPECT_EQ(engine.previewFactory(), nullptr);
}

TEST_F(PrintEngineTest, FailedOpenKeepsTheErrorOnJobZero)
{
    QTemporaryDir dir;
    // The tables list is never closed, so loading fails with an error that names the file.
    const QString broken = writeFile(dir, "broken.rpt", "format: 1\ntables: [\n");
    struct Case { const char *name; QString path; const char *text; };
    const Case cases[] = {
        {"broken", broken, "broken.rpt:"},
        {"missing", dir.filePath(QStringLiteral("missing.rpt")), "missing.rpt"},
        {"no path", QString(), "No report file"},
    };
    // Each failure gives 0 and CannotOpenReport on job 0, with text naming the file or saying none
    // was given.
    for (const Case &c : cases) {
        EXPECT_EQ(engine.openJob(c.path), 0) << c.name;
        EXPECT_EQ(engine.errorCode(0), CannotOpenReport) << c.name;
        EXPECT_TRUE(engine.errorText(0).contains(QLatin1String(c.text))) << c.name << ": " << engine.errorText(0).toStdString();
    }
    LoadError error;
    EXPECT_FALSE(loadReport(broken, &error));
    engine.openJob(broken);
    // openJob keeps the loader's own message: the text on job 0 equals what loadReport gives for
    // the same file.
    EXPECT_EQ(engine.errorText(0), error.text());
    EXPECT_TRUE(engine.jobs().isEmpty());

    // A later call does not inherit the failed open's error: a good open
    // clears it, and a call on job 0 leaves its own reason.
    const int job = engine.openJob(salesReport());
    ASSERT_GT(job, 0);
    EXPECT_EQ(engine.errorCode(0), NoError);
    EXPECT_TRUE(engine.errorText(0).isEmpty());
    engine.openJob(broken);
    // After another failed open, a call made on job 0 itself replaces the open error with
    // UnknownJob, since real job numbers start at 1.
    EXPECT_EQ(engine.groupCount(0), -1);
    EXPECT_EQ(engine.errorCode(0), UnknownJob);
    EXPECT_EQ(engine.errorText(0), QStringLiteral("No print job 0: job numbers start at 1"));
    EXPECT_TRUE(engine.closeJob(job));
}

TEST_F(PrintEngineTest, UnknownJobFailsEveryFamily)
{
    // 77 is a number this test never opened.
    const int bad = 77;
    EXPECT_FALSE(engine.formula(bad, QStringLiteral("Net")));
    EXPECT_FALSE(engine.setSelectionFormula(bad, QString()));
    EXPECT_FALSE(engine.hasSavedData(bad));
    EXPECT_FALSE(engine.discardSavedData(bad));
    // Counts answer -1 and sectionCode answers 0 for an unknown job, while the other calls give
    // false or an empty optional.
    EXPECT_EQ(engine.groupCount(bad), -1);
    EXPECT_EQ(engine.sectionCount(bad), -1);
    EXPECT_EQ(engine.sectionCode(bad, 0), 0);
    EXPECT_FALSE(engine.sectionFormat(bad, 1000));
    EXPECT_FALSE(engine.groupOptions(bad, 0));
    EXPECT_EQ(engine.sortFieldCount(bad), -1);
    EXPECT_EQ(engine.groupSortFieldCount(bad), -1);
    EXPECT_EQ(engine.errorCode(bad), UnknownJob);
    EXPECT_FALSE(engine.errorText(bad).isEmpty());
    EXPECT_EQ(engine.errorCode(0), NoError); // job 0 keeps only open failures
}

TEST_F(PrintEngineTest, Formulas)
{
    const int job = engine.openJob(salesReport());
    ASSERT_GT(job, 0);
    // Formula text is kept with CR LF line ends.
    const QString net = QStringLiteral("// amount without tax\r\n{Orders.Amount} / 1.2");
    // A formula is found by its name in any case, with or without "@" or the braces of a
    // reference.
    for (const char *name : {"Net", "net", "@Net", "{@Net}"})
        EXPECT_EQ(engine.formula(job, QLatin1String(name)).value_or(QString()), net) << name;

    EXPECT_FALSE(engine.formula(job, QStringLiteral("Nope")));
    EXPECT_EQ(engine.errorCode(job), FormulaNotFound);
    // FormulaNotFound has the value 510, and setFormula on an unknown name fails with it too.
    EXPECT_EQ(engine.errorCode(job), 510);
    EXPECT_TRUE(engine.errorText(job).contains(QLatin1String("Nope")));
    EXPECT_FALSE(engine.setFormula(job, QStringLiteral("{@Nope}"), QStringLiteral("1")));
    EXPECT_EQ(engine.errorCode(job), 510);

    // Setting a formula turns LF into CR LF and drops the trailing line end: "[Report]\nTitle=X\n"
    // reads back as "[Report]\r\nTitle=X".
    EXPECT_TRUE(engine.setFormula(job, QStringLiteral("@Quorvel Ini"), QStringLiteral("[Report]\nTitle=X\n")));
    EXPECT_EQ(engine.formula(job, QStringLiteral("Quorvel Ini")), QStringLiteral("[Report]\r\nTitle=X"));

    EXPECT_EQ(engine.selectionFormula(job), QStringLiteral("{@Date Range}"));
    EXPECT_EQ(engine.groupSelectionFormula(job), QString());
    // The selection formula gets the same CR LF line ends.
    EXPECT_TRUE(engine.setSelectionFormula(job, QStringLiteral("a\nb")));
    EXPECT_EQ(engine.selectionFormula(job), QStringLiteral("a\r\nb"));
    EXPECT_TRUE(engine.setSelectionFormula(job, QString())); // empty is fine
    EXPECT_EQ(engine.selectionFormula(job), QString());
    EXPECT_TRUE(engine.setGroupSelectionFormula(job, QStringLiteral("Sum({Orders.Amount}) > 10")));
    EXPECT_EQ(engine.groupSelectionFormula(job), QStringLiteral("Sum({Orders.Amount}) > 10"));
}

TEST_F(PrintEngineTest, SettersChangeOnlyTheirJob)
{
    // The report's hash is taken before any job opens, to check later that nothing was written to
    // the file.
    const QByteArray before = fileHash(salesReport());
    const int a = engine.openJob(salesReport());
    const int b = engine.openJob(salesReport());
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);

    // Five kinds of change on a; each is then read on b, opened from the same file, and must show
    // the file's value.
    ASSERT_TRUE(engine.setFormula(a, QStringLiteral("Net"), QStringLiteral("0")));
    ASSERT_TRUE(engine.setSelectionFormula(a, QStringLiteral("true")));
    ASSERT_TRUE(engine.setSectionFormat(a, 4000, SectionFormat{.visible = false}));
    ASSERT_TRUE(engine.deleteSortField(a, 0));
    GroupOptions g = *engine.groupOptions(a, 0);
    g.topN = 5;
    ASSERT_TRUE(engine.setGroupOptions(a, 0, g));

    EXPECT_EQ(engine.formula(b, QStringLiteral("Net")), QStringLiteral("// amount without tax\r\n{Orders.Amount} / 1.2"));
    EXPECT_EQ(engine.selectionFormula(b), QStringLiteral("{@Date Range}"));
    EXPECT_EQ(engine.sectionFormat(b, 4000)->visible, true);
    EXPECT_EQ(engine.sortFieldCount(b), 1);
    // 40 is the file's topN for group 0, untouched by the 5 set on a.
    EXPECT_EQ(engine.groupOptions(b, 0)->topN, 40);

    EXPECT_TRUE(engine.closeJob(a));
    EXPECT_EQ(fileHash(salesReport()), before);
    // A job opened after a was changed and closed reads the file's values again, the same as b's.
    const int c = engine.openJob(salesReport());
    EXPECT_EQ(engine.formula(c, QStringLiteral("Net")), engine.formula(b, QStringLiteral("Net")));
}

TEST_F(PrintEngineTest, SavedData)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "saved.rpt",
                                   "format: 1\n"
                                   "tables:\n"
                                   "  - {name: T, file: t.sqlite, table: t, fields: [{name: A, type: number}]}\n"
                                   "savedData:\n"
                                   "  - {table: T, rows: [[1], [2]]}\n");
    // saved and again come from one file that has two saved rows; plain's report has none.
    const int saved = engine.openJob(path);
    const int again = engine.openJob(path);
    const int plain = engine.openJob(salesReport());
    ASSERT_GT(saved, 0);
    EXPECT_EQ(engine.hasSavedData(plain), false); // an answer, not a failure
    EXPECT_EQ(engine.errorCode(plain), NoError);
    EXPECT_EQ(engine.hasSavedData(saved), true);
    // Discarding is per job: saved loses its rows while again keeps them, and discarding when none
    // are left still succeeds.
    EXPECT_TRUE(engine.discardSavedData(saved));
    EXPECT_EQ(engine.hasSavedData(saved), false);
    EXPECT_TRUE(engine.discardSavedData(saved)); // nothing left: still fine
    EXPECT_EQ(engine.hasSavedData(again), true);
}

TEST_F(PrintEngineTest, StructureCountsAndSectionCodes)
{
    const int job = engine.openJob(salesReport());
    ASSERT_GT(job, 0);
    // Ten sections fall into nine areas because one area, 8, holds two sections, 8000 and 8025.
    EXPECT_EQ(engine.sectionCount(job), 10);
    EXPECT_EQ(engine.areaCount(job), 9);
    EXPECT_EQ(engine.groupCount(job), 2);
    EXPECT_EQ(engine.tableCount(job), 2);
    EXPECT_EQ(engine.formulaCount(job), 7);
    EXPECT_EQ(engine.parameterCount(job), 1);
    EXPECT_EQ(engine.graphCount(job), 1);

    // Sections in report order: group headers 3000 then 3001, group footers the other way round,
    // 5001 before 5000.
    const QList<int> expected{1000, 2000, 3000, 3001, 4000, 5001, 5000, 7000, 8000, 8025};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(engine.sectionCode(job, i), expected[i]) << i;
    // An index out of range gives 0, which is no section code, and leaves IndexOutOfRange.
    for (int i : {-1, 10, 1000}) {
        EXPECT_EQ(engine.sectionCode(job, i), 0) << i;
        EXPECT_EQ(engine.errorCode(job), IndexOutOfRange);
    }

    struct Code { int code, area, sectionNo, groupNo; };
    // The four cases fit code = area × 1000 + sectionNo × 25 + groupNo: 3025 is area 3, section 1,
    // group 0, and 3001 is area 3, section 0, group 1; sectionCode builds each code back from its
    // parts.
    for (const Code &c : {Code{3025, 3, 1, 0}, Code{3001, 3, 0, 1}, Code{5000, 5, 0, 0}, Code{8025, 8, 1, 0}}) {
        EXPECT_EQ(areaOfCode(c.code), c.area) << c.code;
        EXPECT_EQ(sectionNoOfCode(c.code), c.sectionNo) << c.code;
        EXPECT_EQ(groupNoOfCode(c.code), c.groupNo) << c.code;
        EXPECT_EQ(sectionCode(Area(c.area), c.sectionNo, c.groupNo), c.code);
    }
}

TEST_F(PrintEngineTest, SectionAndAreaFormats)
{
    const int job = engine.openJob(salesReport());
    ASSERT_GT(job, 0);
    // 8025 is the second section of area 8.
    const auto f = engine.sectionFormat(job, 8025);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->visible, true);
    EXPECT_EQ(f->showArea, true);
    EXPECT_EQ(f->newPageBefore, false);
    EXPECT_EQ(f->suppressBlank, false);

    // Only the members given change.
    ASSERT_TRUE(engine.setSectionFormat(job, 8025, SectionFormat{.visible = false, .keepTogether = true}));
    const auto g = engine.sectionFormat(job, 8025);
    EXPECT_EQ(g->visible, false);
    EXPECT_EQ(g->keepTogether, true);
    EXPECT_EQ(g->showArea, true);
    EXPECT_EQ(g->newPageAfter, false);

    // The area of 8025 is held by its first section, 8000.
    ASSERT_TRUE(engine.setAreaFormat(job, 8025, SectionFormat{.showArea = false}));
    // areaFormat and sectionFormat of 8000 both show the change, while 8025's own section format
    // keeps showArea true.
    EXPECT_EQ(engine.areaFormat(job, 8000)->showArea, false);
    EXPECT_EQ(engine.sectionFormat(job, 8000)->showArea, false);
    EXPECT_EQ(engine.sectionFormat(job, 8025)->showArea, true);

    // None of these codes is a section of this report: 6000 is an area it lacks, 3025 would be a
    // second section of group 0's header and 3002 the header of a group 2, so getting or setting
    // fails with NoSuchSection.
    for (int code : {0, 6000, 3025, 3002, 9999}) {
        EXPECT_FALSE(engine.sectionFormat(job, code)) << code;
        EXPECT_EQ(engine.errorCode(job), NoSuchSection);
        EXPECT_FALSE(engine.setSectionFormat(job, code, SectionFormat{.visible = true})) << code;
    }
    EXPECT_TRUE(engine.areaFormat(job, 3025)); // a code inside group 0's header area
    EXPECT_FALSE(engine.areaFormat(job, 3002)); // no group 2
    EXPECT_FALSE(engine.setAreaFormat(job, 6000, SectionFormat{}));
}

TEST_F(PrintEngineTest, GroupOptionsRoundTrip)
{
    const int job = engine.openJob(salesReport());
    ASSERT_GT(job, 0);
    // Group 0 as the sales file has it.
    const auto read = engine.groupOptions(job, 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->field, QStringLiteral("{@GroupBy1}"));
    EXPECT_EQ(read->direction, SortDirection::Ascending);
    EXPECT_TRUE(read->repeatHeader);
    EXPECT_TRUE(read->keepTogether);
    EXPECT_EQ(read->order, ReportGroup::Order::None);
    EXPECT_EQ(read->topN, 40);

    // Every member is changed, so the whole set must read back equal.
    GroupOptions o;
    o.condition = 4;
    o.field = QStringLiteral("{@GroupBy1}");
    o.direction = SortDirection::Descending;
    o.repeatHeader = false;
    o.keepTogether = false;
    o.order = ReportGroup::Order::TopN;
    o.orderBy = QStringLiteral("Sum({Orders.Amount},{@GroupBy1},\"Monthly\")");
    o.topN = 5;
    o.discardOthers = true;
    ASSERT_TRUE(engine.setGroupOptions(job, 0, o));
    EXPECT_EQ(engine.groupOptions(job, 0), o);

    // 5000 is group 0's footer, so the condition goes to group 0: field, condition and direction
    // change while topN keeps the 5 set above.
    ASSERT_TRUE(engine.setGroupCondition(job, 5000, QStringLiteral("{@Net}"), 2, SortDirection::Ascending));
    const auto c = engine.groupOptions(job, 0);
    EXPECT_EQ(c->field, QStringLiteral("{@Net}"));
    EXPECT_EQ(c->condition, 2);
    EXPECT_EQ(c->direction, SortDirection::Ascending);
    EXPECT_EQ(c->topN, 5);

    struct Bad { const char *name; int groupNo; GroupOptions options; int code; };
    // Each bad copy differs from o in one member, so each failure has a single cause.
    GroupOptions longField = o, noField = o, badCondition = o, badN = o;
    longField.orderBy = QString(GroupOptions::maxTextLength + 1, QLatin1Char('x'));
    noField.field.clear();
    badCondition.condition = 8;
    badN.topN = -1;
    // Only groups 0 and 1 exist, so -1 and 2 are out of range; the other cases are bad values.
    const Bad bad[] = {
        {"group -1", -1, o, IndexOutOfRange},    {"group 2", 2, o, IndexOutOfRange},
        {"text too long", 0, longField, InvalidValue}, {"no field", 0, noField, InvalidValue},
        {"condition 8", 0, badCondition, InvalidValue}, {"negative N", 0, badN, InvalidValue},
    };
    for (const Bad &b : bad) {
        EXPECT_FALSE(engine.setGroupOptions(job, b.groupNo, b.options)) << b.name;
        EXPECT_EQ(engine.errorCode(job), b.code) << b.name;
    }
    EXPECT_FALSE(engine.groupOptions(job, 2));
    EXPECT_EQ(engine.groupOptions(job, 0)->field, QStringLiteral("{@Net}")); // failures changed nothing
    // 4000 is the detail section, which belongs to no group, and 5002 and 3002 name a group 2 this
    // report lacks.
    for (int code : {4000, 5002, 3002}) {
        EXPECT_FALSE(engine.setGroupCondition(job, code, QStringLiteral("{@Net}"), 0, SortDirection::Ascending)) << code;
        EXPECT_EQ(engine.errorCode(job), NoSuchSection);
    }
}

TEST_F(PrintEngineTest, SortFields)
{
    const int job = engine.openJob(salesReport());
    ASSERT_GT(job, 0);
    // Member pointers let one loop put detail and group sort fields through the same checks.
    struct Family {
        const char *name;
        int (PrintEngine::*count)(int);
        std::optional<SortField> (PrintEngine::*get)(int, int);
        bool (PrintEngine::*set)(int, int, const QString &, SortDirection);
        bool (PrintEngine::*remove)(int, int);
        int initial;
    };
    const Family families[] = {
        {"detail", &PrintEngine::sortFieldCount, &PrintEngine::sortField, &PrintEngine::setSortField,
         &PrintEngine::deleteSortField, 1},
        {"group", &PrintEngine::groupSortFieldCount, &PrintEngine::groupSortField, &PrintEngine::setGroupSortField,
         &PrintEngine::deleteGroupSortField, 0},
    };
    const QString x = QStringLiteral("Sum({Orders.Amount},{@GroupBy1})");
    const QString y = QStringLiteral("{Customers.Name}");
    for (const Family &f : families) {
        SCOPED_TRACE(f.name);
        const int n = (engine.*f.count)(job);
        ASSERT_EQ(n, f.initial);
        // Setting at the count adds; setting below it replaces.
        EXPECT_TRUE((engine.*f.set)(job, n, x, SortDirection::Descending));
        EXPECT_TRUE((engine.*f.set)(job, n + 1, y, SortDirection::Ascending));
        EXPECT_EQ((engine.*f.count)(job), n + 2);
        EXPECT_TRUE((engine.*f.set)(job, n + 1, y, SortDirection::Descending));
        auto s = (engine.*f.get)(job, n + 1);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->field, y);
        EXPECT_EQ(s->direction, SortDirection::Descending);

        // Failures: false / nothing, with the error on the job, and no change.
        EXPECT_FALSE((engine.*f.set)(job, n + 3, y, SortDirection::Ascending));
        EXPECT_EQ(engine.errorCode(job), IndexOutOfRange);
        EXPECT_FALSE((engine.*f.set)(job, -1, y, SortDirection::Ascending));
        // A field of only spaces is refused with InvalidValue.
        EXPECT_FALSE((engine.*f.set)(job, 0, QStringLiteral("  "), SortDirection::Ascending));
        EXPECT_EQ(engine.errorCode(job), InvalidValue);
        // n + 2 equals the count, which is allowed for adding but not for reading or deleting.
        EXPECT_FALSE((engine.*f.get)(job, n + 2));
        EXPECT_EQ(engine.errorCode(job), IndexOutOfRange);
        EXPECT_FALSE((engine.*f.remove)(job, n + 2));
        EXPECT_FALSE((engine.*f.remove)(job, -1));
        EXPECT_EQ((engine.*f.count)(job), n + 2);

        // Deleting from the last down to 0 empties the list.
        for (int i = n + 1; i >= 0; --i)
            EXPECT_TRUE((engine.*f.remove)(job, i)) << i;
        EXPECT_EQ((engine.*f.count)(job), 0);
        EXPECT_FALSE((engine.*f.remove)(job, 0));
    }
}
