/*
 * Tests how TcrwEngine is built for initialisation, verification and running against the shared
 * print-engine session. FakeProcessing records which processing step ran, the setup text it saw
 * and the job that was open, then runs step functions the tests can replace. The fixture's prompts
 * service answers and records message boxes. The print engine's job list shows whether each path
 * closes its job. Error reporting, coloured log lines and PrintSession's version text are covered
 * as well.
 */
#include "engine/printsession.h"
#include "enginefixture.h"
#include "engine/reportrecord.h"
#include "engine/setupprocessing.h"
#include "engine/tcrwengine.h"
#include "platform/scriptedpromptservice.h"
#include "printengine/reportfixture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

using test::customerReport;

using test::MemoryRecord;

//! Setup processing whose steps the tests write.
class FakeProcessing : public SetupProcessing
{
public:
    // By default both steps succeed by setting ok and returning it; tests swap in steps that fail,
    // close the job or throw.
    std::function<bool(TcrwEngine &)> init = [](TcrwEngine &e) { return e.ok = true; };
    std::function<bool(TcrwEngine &)> load = [](TcrwEngine &e) { return e.ok = true; };
    int initCalls = 0, loadCalls = 0;
    QString setupSeen;
    int jobSeen = 0;

    std::optional<iniFile> formulaSections(QStringView text) override { return iniFile(u"[Formula]\r\nlength="_s + QString::number(text.size())); }
    bool processInit(TcrwEngine &engine) override
    {
        ++initCalls;
        // The setup text is captured at the moment processing runs, before the test can inspect
        // the record afterwards.
        setupSeen = engine.setupDoc ? engine.setupDoc->text() : u"<none>"_s;
        jobSeen = engine.printJob;
        return init(engine);
    }
    bool loadStoredSetup(TcrwEngine &engine) override
    {
        ++loadCalls;
        setupSeen = engine.setupDoc ? engine.setupDoc->text() : u"<none>"_s;
        return load(engine);
    }
};

//! The customer report without its initialization formula.
QString reportWithoutIniFormula()
{
    return test::writeReport(u"no-ini.rpt"_s, test::customerReportText(false));
}

class EngineTest : public test::EngineSessionTest
{
protected:
    // The print engine belongs to the process-wide PrintSession, so an empty jobs() list after a
    // test means the engine closed every job it opened.
    pe::PrintEngine &pe() { return PrintSession::instance().engine(); }

    // A fresh FakeProcessing exists for each test, so call counts and replaced steps do not carry
    // over.
    FakeProcessing processing;
};

} // namespace

// Initialisation opens a job, reads the formula into the record's document (replacing the old
// [Old] section) and runs processInit while the job is open. It then closes the job. The old
// configuration is kept only as a pointer, and no prompt is shown.
TEST_F(EngineTest, InitialisationReadsTheFormulaIntoTheRecordAndClosesItsJob)
{
    MemoryRecord record(customerReport(), u"[Old]\r\nk=1"_s);
    const iniFile old(u"[Old]\r\nk=1"_s);
    auto engine = TcrwEngine::forInitialisation(record, &old, &processing);

    EXPECT_TRUE(engine->ok);
    EXPECT_EQ(engine->status, u"CrwEngine: All ok"_s);
    EXPECT_TRUE(engine->initialising);
    EXPECT_TRUE(engine->hasIniFormula);
    EXPECT_EQ(engine->reportPath, customerReport());
    EXPECT_EQ(engine->oldConfig, &old);
    EXPECT_EQ(engine->setupDoc, &record.configDoc());
    EXPECT_EQ(processing.initCalls, 1);
    EXPECT_GT(processing.jobSeen, 0) << "processing runs with the job open";
    EXPECT_TRUE(processing.setupSeen.startsWith(u"[Report]\r\nGroupAccessList=None\r\n"_s)) << processing.setupSeen.toStdString();
    EXPECT_EQ(record.configDoc().findSection(u"Old"), nullptr) << "the formula replaces the record's document";
    ASSERT_TRUE(engine->formulaSections);
    EXPECT_GT(engine->formulaSections->getInt(u"Formula", u"length", 0), 100);
    EXPECT_EQ(engine->printJob, 0);
    EXPECT_TRUE(pe().jobs().isEmpty());
    EXPECT_TRUE(prompts.asked().isEmpty());
}

// Without the initialisation formula, the user is asked once whether to use the default setup.
// Answering No processes nothing, opens no job and leaves the record's document untouched.
// Answering Yes runs processInit on a default "[Report]\r\nSelectReportDates=0" document.
TEST_F(EngineTest, AMissingInitialisationFormulaIsAskedAbout)
{
    const QString path = reportWithoutIniFormula();
    {   // No: nothing is processed.
        MemoryRecord record(path, u"[Kept]\r\nk=1"_s);
        prompts.addAnswer(PromptAnswer::No);
        auto engine = TcrwEngine::forInitialisation(record, nullptr, &processing);
        ASSERT_EQ(prompts.asked().size(), 1);
        EXPECT_EQ(prompts.asked()[0].caption, u"Initialization Formula Missing"_s);
        EXPECT_EQ(prompts.asked()[0].text, u"Report does not contain initialization formula\n\nContinue using default setup?"_s);
        EXPECT_EQ(prompts.asked()[0].buttons, PromptButtons::YesNo);
        EXPECT_FALSE(engine->ok);
        EXPECT_FALSE(engine->hasIniFormula);
        EXPECT_EQ(engine->status, u"'{@Quorvel Ini}' initialization formula not found"_s);
        EXPECT_EQ(processing.initCalls, 0);
        EXPECT_EQ(engine->printJob, 0);
        EXPECT_TRUE(pe().jobs().isEmpty());
        EXPECT_NE(record.configDoc().findSection(u"Kept"), nullptr);
    }
    {   // Yes: the default setup is processed.
        prompts.clear();
        MemoryRecord record(path);
        prompts.addAnswer(PromptAnswer::Yes);
        auto engine = TcrwEngine::forInitialisation(record, nullptr, &processing);
        EXPECT_EQ(processing.initCalls, 1);
        EXPECT_EQ(processing.setupSeen, u"[Report]\r\nSelectReportDates=0\r\n"_s);
        EXPECT_FALSE(engine->hasIniFormula);
        EXPECT_TRUE(engine->ok);
        EXPECT_EQ(engine->status, u"CrwEngine: All ok"_s);
        EXPECT_TRUE(pe().jobs().isEmpty());
    }
}

TEST_F(EngineTest, AnInitialisationFormulaLargerThanAConfigurationIsRefusedWhole)
{
    // Padding comment lines in the formula: ASCII, and two-byte letters whose
    // characters alone (about 1.2 million) stay under the limit while their
    // UTF-8 bytes pass it.
    const struct { QString padding; } rows[] = {{u"; padding line of plain text to pass the limit"_s},
                                                 {u"; \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"_s}};
    // Each row is a separate report, so prompts and the call count are reset per row.
    for (const auto &row : rows) {
        prompts.clear();
        processing.initCalls = 0;
        // The formula's own lines alone (the file indents them) pass the limit.
        const qsizetype lineBytes = iniFile::utf8Size(row.padding) + 1;
        QString lines;
        // The loop runs while the counted bytes are still at most the limit, so it always appends
        // one line more than fits and the total passes maxTextBytes.
        for (qsizetype bytes = 0; bytes <= iniFile::maxTextBytes; bytes += lineBytes)
            lines += u"      "_s + row.padding + u'\n';
        QString text = test::customerReportText();
        const QString last = u"      {Customers.CustomerId} // Customer number\n"_s;
        ASSERT_TRUE(text.contains(last));
        // The padding is inserted right after the formula's last field line, so it becomes part of
        // the initialisation formula text.
        text.replace(last, last + lines);
        MemoryRecord record(test::writeReport(u"large-ini.rpt"_s, text), u"[Kept]\r\nk=1"_s);
        auto engine = TcrwEngine::forInitialisation(record, nullptr, &processing);
        // An oversized formula is refused before processing. The status gives the size and the
        // limit, formulaSections stays null, the stored [Kept] section survives and no job stays
        // open.
        EXPECT_FALSE(engine->ok);
        EXPECT_TRUE(engine->status.startsWith(u"'{@Quorvel Ini}' initialization formula is too large: "_s))
            << engine->status.toStdString();
        EXPECT_TRUE(engine->status.endsWith(u" bytes, at most "_s + QString::number(iniFile::maxTextBytes)))
            << engine->status.toStdString();
        EXPECT_EQ(processing.initCalls, 0);
        EXPECT_EQ(engine->formulaSections, nullptr);
        EXPECT_NE(record.configDoc().findSection(u"Kept"), nullptr) << "the stored setup stays";
        EXPECT_EQ(engine->printJob, 0);
        EXPECT_TRUE(pe().jobs().isEmpty());
    }
}

// Each block builds a new engine from the same record and shows how one kind of failure reaches
// the status and the prompt.
TEST_F(EngineTest, FailuresDuringInitialisationBecomeStatusAndErrorBox)
{
    MemoryRecord record(customerReport());
    {   // A count that fails: the engine's error code and text.
        // Closing the job inside processing makes the next engine call fail. The status becomes
        // "call name: Error code" plus the engine's error text. An error box with an OK button and
        // a help context shows the same details.
        processing.init = [this](TcrwEngine &e) {
            e.ok = true;
            pe().closeJob(e.printJob); // the job is gone behind the engine's back
            e.PEGetNGroups();
            return true;
        };
        auto engine = TcrwEngine::forInitialisation(record, nullptr, &processing);
        const QString text = pe().errorText(engine->printJob);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_FALSE(engine->ok);
        EXPECT_EQ(engine->status, u"PEGetNGroups: Error 501\n"_s + text);
        ASSERT_EQ(prompts.asked().size(), 1);
        EXPECT_EQ(prompts.asked()[0].text, u"PEGetNGroups\nPrint Engine Error# 501\n"_s + text);
        EXPECT_EQ(prompts.asked()[0].icon, PromptIcon::Error);
        EXPECT_EQ(prompts.asked()[0].buttons, PromptButtons::Ok);
        EXPECT_EQ(prompts.asked()[0].helpContext, 70140);
    }
    {   // A raised call leaves the job open until the engine is destroyed.
        prompts.clear();
        processing.init = [](TcrwEngine &e) {
            e.PEGetSectionCode(999);
            return true;
        };
        auto engine = TcrwEngine::forInitialisation(record, nullptr, &processing);
        EXPECT_TRUE(engine->status.startsWith(u"PEGetSectionCode: Error 503\n"_s)) << engine->status.toStdString();
        EXPECT_NE(engine->printJob, 0);
        EXPECT_EQ(pe().jobs().size(), 1);
        engine.reset();
        EXPECT_TRUE(pe().jobs().isEmpty());
    }
    {   // Processing that reports failure.
        prompts.clear();
        // A step that returns false without an exception gives only a generic status pointing to
        // the log, and shows no prompt.
        processing.init = [](TcrwEngine &e) { return e.ok = false; };
        auto engine = TcrwEngine::forInitialisation(record, nullptr, &processing);
        EXPECT_EQ(engine->status, u"Initialization error - see log file"_s);
        EXPECT_TRUE(prompts.asked().isEmpty());
    }
    {   // A report file that cannot be opened: the open call's own record.
        // When the report file cannot be opened, the status comes from the open call itself and no
        // job number is kept.
        MemoryRecord missing(test::scratchDir() + u"/missing.rpt"_s);
        auto engine = TcrwEngine::forInitialisation(missing, nullptr, &processing);
        EXPECT_TRUE(engine->status.startsWith(u"PEOpenPrintJob: Error 502\n"_s)) << engine->status.toStdString();
        EXPECT_EQ(engine->printJob, 0);
    }
}

// Exceptions other than the engine's own are caught during construction. A std::exception's
// message is shown in a prompt, and the status stays "All ok". Any other thrown value only sets
// the status to an unknown constructor error.
TEST_F(EngineTest, OtherExceptionsInConstructionAreHandledThere)
{
    MemoryRecord record(customerReport());
    processing.load = [](TcrwEngine &) -> bool { throw std::runtime_error("disk on fire"); };
    auto engine = TcrwEngine::forVerification(record, &processing);
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked()[0].text, u"disk on fire"_s);
    EXPECT_EQ(prompts.asked()[0].caption, u"Quorvel Reports"_s);
    EXPECT_EQ(engine->status, u"CrwEngine: All ok"_s);

    processing.load = [](TcrwEngine &) -> bool { throw 42; };
    engine = TcrwEngine::forVerification(record, &processing);
    EXPECT_EQ(engine->status, u"CrwEngine: unknown constructor error"_s);
}

// Verification reads the record's stored setup without opening a job, and a failing load sets a
// status that asks for re-initialisation. Running copies the given document into runDoc and points
// setupDoc at the copy, so later edits to the caller's document have no effect. It has its own
// success and failure statuses.
TEST_F(EngineTest, VerificationAndRunningReadTheStoredSetup)
{
    MemoryRecord record(customerReport(), u"[Report]\r\nUseSavedData=1"_s);
    auto verifying = TcrwEngine::forVerification(record, &processing);
    EXPECT_FALSE(verifying->initialising);
    EXPECT_EQ(verifying->setupDoc, &record.configDoc());
    EXPECT_EQ(verifying->printJob, 0) << "verification opens no job";
    EXPECT_TRUE(verifying->ok);
    EXPECT_EQ(verifying->status, u"CrwEngine: All ok"_s);

    processing.load = [](TcrwEngine &e) { return e.ok = false; };
    verifying = TcrwEngine::forVerification(record, &processing);
    EXPECT_EQ(verifying->status, u"Stored setup error - re-initialise report"_s);

    iniFile runDoc(u"[Report]\r\nUseSavedData=1"_s);
    processing.load = [](TcrwEngine &e) { return e.ok = true; };
    auto running = TcrwEngine::forRunning(customerReport(), runDoc, &processing);
    EXPECT_EQ(running->status, u"CrwEngine: No reported errors"_s);
    EXPECT_EQ(running->reportPath, customerReport());
    ASSERT_TRUE(running->runDoc);
    EXPECT_EQ(running->setupDoc, running->runDoc.get());
    runDoc.setValue(u"Report"_s, u"UseSavedData"_s, u"0"_s);
    EXPECT_EQ(running->setupDoc->getInt(u"Report", u"UseSavedData", -1), 1) << "the run document is copied";
    EXPECT_EQ(running->report, nullptr);
    EXPECT_EQ(running->printJob, 0);

    processing.load = [](TcrwEngine &e) { return e.ok = false; };
    running = TcrwEngine::forRunning(customerReport(), runDoc, &processing);
    EXPECT_EQ(running->status, u"Setup error - Try re-initialising report"_s);
}

// A newly built engine has the three lock flags set, every option flag cleared, empty names and
// zero totals. Its table and section arrays start empty. lastCall starts with code 998, help
// context 70140 and show set.
TEST_F(EngineTest, StartingValues)
{
    MemoryRecord record(customerReport());
    auto e = TcrwEngine::forVerification(record, &processing);
    EXPECT_TRUE(e->UseSavedDataLock && e->UseSavedRecordSelLock && e->UseSavedGroupSelLock);
    EXPECT_FALSE(e->SelectReportDates || e->UseSavedData || e->UseSavedRecordSelection || e->UseSavedGroupSelection
                 || e->SortDetail || e->UseRecordSelect);
    EXPECT_TRUE(e->SetupFormulaName.isEmpty() && e->HeaderInfo.isEmpty() && e->RestrictFormula.isEmpty());
    EXPECT_EQ(e->TotalGroups + e->TotalTables + e->TotalSections + e->TotalParams + e->TotalGraphs, 0);
    EXPECT_EQ(e->lastCall.code, 998);
    EXPECT_EQ(e->lastCall.helpContext, 70140);
    EXPECT_TRUE(e->lastCall.show);
    EXPECT_TRUE(e->tables.empty()) << "the arrays grow with the report";
    EXPECT_TRUE(e->sections.empty());
}

TEST_F(EngineTest, ReportErrorWithoutAnEngineErrorSaysUnknownError)
{
    // An empty run document is enough for reportError, which only needs the engine's session.
    auto engine = TcrwEngine::forRunning(customerReport(), iniFile(u""_s), &processing);
    ASSERT_EQ(pe().errorCode(0), 0);
    const TcrwException error(u"PEStartPrintJob"_s);
    // With the arguments (false, true), only the engine's text is used. Since the print engine has
    // no error for job 0, that text is "Unknown error".
    engine->reportError(error, false, true);
    EXPECT_EQ(engine->status, u"Unknown error"_s);
    // With (true, false), the status gains the call name and error code, and one prompt is shown
    // with the same details.
    engine->reportError(error, true, false);
    EXPECT_EQ(engine->status, u"PEStartPrintJob: Error 0\nUnknown error"_s);
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked()[0].text, u"PEStartPrintJob\nPrint Engine Error# 0\nUnknown error"_s);

    // A copy with show cleared still sets the status but shows no prompt.
    TcrwException quiet = error;
    quiet.show = false;
    engine->reportError(quiet, true, false);
    EXPECT_EQ(prompts.asked().size(), 1) << "an exception that may not be shown is not";

    // closeJob with no job open returns true without calling the print engine, so lastCall keeps
    // its starting code.
    EXPECT_TRUE(engine->closeJob()) << "closing without a job succeeds";
    EXPECT_EQ(engine->lastCall.code, 998) << "and calls nothing";
}

// Before a log exists, an error still clears ok and a warning leaves it set. Once createLog has
// built a log through the installed factory, each kind adds its prefix after any leading tab or
// CRLF and sets its own colour. An unknown kind, such as 7, stays plain with the caller's colour.
// Destroying the engine hides the log.
TEST_F(EngineTest, LogLinesCarryTheirKindAndErrorsClearOk)
{
    MemoryRecord record(customerReport());
    auto engine = TcrwEngine::forVerification(record, &processing);
    engine->ok = true;
    engine->log(TcrwEngine::LogWarning, u"no log yet"_s);
    EXPECT_TRUE(engine->ok);
    engine->log(TcrwEngine::LogError, u"no log yet"_s);
    EXPECT_FALSE(engine->ok) << "errors clear ok also without a log";

    struct Line { QString text; QColor colour; int kind; };
    QList<Line> lines;
    struct RecordingLog : TextLog
    {
        QList<Line> *lines = nullptr;
        bool *hidden = nullptr;
        void addLine(const QString &t, const QColor &c, bool b, int s, int lb, int la, bool r, bool rp,
                     int kind) override
        {
            lines->append({t, c, kind});
            TextLog::addLine(t, c, b, s, lb, la, r, rp, kind);
        }
        void hide() override { *hidden = true; }
    };
    bool hidden = false;
    // The factory captures the local lists by reference, so it is removed right after createLog.
    // Later engines must not write to these locals after the test ends.
    EngineLog::setFactory([&](const EngineLogSettings &) {
        auto log = std::make_unique<RecordingLog>();
        log->lines = &lines;
        log->hidden = &hidden;
        return log;
    });
    engine->createLog({u"Checking: 'x"_s, u"Progress.log"_s, u"iniProcessing"_s, 81800});
    EngineLog::setFactory(nullptr);

    const struct { int kind; QString text; QString expected; QColor colour; int logKind; } table[] = {
        {TcrwEngine::LogError, u"\tRejected"_s, u"\tError: Rejected"_s, QColor(255, 0, 0), EngineLog::Error},
        {TcrwEngine::LogWarning, u"w"_s, u"Warning: w"_s, QColor(128, 0, 0), EngineLog::Warning},
        {TcrwEngine::LogNotFound, u"\r\n@x"_s, u"\r\nNot found: @x"_s, QColor(0, 0, 128), EngineLog::NotFound},
        {TcrwEngine::LogFound, u"f"_s, u"Found: f"_s, QColor(0, 0, 255), EngineLog::Found},
        {7, u"plain"_s, u"plain"_s, QColor(0, 128, 0), EngineLog::Plain},
    };
    // Every row passes green as the caller's colour; only the plain row should keep it.
    for (const auto &row : table)
        engine->log(row.kind, row.text, QColor(0, 128, 0));
    ASSERT_EQ(lines.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i].text, table[i].expected) << i;
        EXPECT_EQ(lines[i].colour, table[i].colour) << i;
        EXPECT_EQ(lines[i].kind, table[i].logKind) << i;
    }
    engine.reset();
    EXPECT_TRUE(hidden) << "the log is hidden with the engine";
}

TEST(PrintSessionTest, VersionsAreUnknownUntilTheEngineIsOpen)
{
    PrintSession &session = PrintSession::instance();
    session.PECloseEngine();
    EXPECT_EQ(session.versionsText(), u"Engine ??.??,  DLL ??.??"_s);
    session.PEOpenEngine();
    EXPECT_EQ(session.PEGetVersion(pe::Component::Engine), pe::PrintEngine::version(pe::Component::Engine).text());
    EXPECT_EQ(session.versionsText(), u"Engine %1,  DLL %2"_s.arg(pe::PrintEngine::version(pe::Component::Engine).text(),
                                                                  pe::PrintEngine::version(pe::Component::Library).text()));
    session.PECloseEngine();
    EXPECT_FALSE(session.isOpen());
    EXPECT_EQ(session.versionsText(), u"Engine ??.??,  DLL ??.??"_s);
}
