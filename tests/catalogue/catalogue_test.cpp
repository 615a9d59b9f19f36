// What a user sees of the catalogue (groups by rights and links, the stored
// setup view) and preparing a report with its outcome messages.

#include "cataloguefixture.h"

#include "catalogue/catalogue.h"
#include "catalogue/filetime.h"
#include "engine/enginelog.h"
#include "platform/errorreport.h"
#include "session/sessioncontext.h"
#include "support/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qv;
using namespace qv::catalogue;
using namespace qv::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// --- Which groups a user sees

class VisibleGroupsTest : public CatalogueFixture
{
protected:
    // Each name below is set up to catch a mistake in matching: a shared prefix, a star, a quote,
    // a disabled group and a disabled link.
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        addGroup(u"prv12"_s, false);      // user 12's private group
        addGroup(u"prv123"_s, false);     // user 123's: begins like user 12's
        addGroup(u"prv8"_s, false);       // user 8's
        addGroup(u"Sales"_s, false);
        // These two names check that a star in a group name is matched literally and that quotes
        // are escaped.
        addGroup(u"O'Brien*"_s, false);
        addGroup(u"O'Brien"_s, false);    // must not match the starred name above
        addGroup(u"Hidden"_s, true);      // linked, but disabled
        addGroup(u"Unlinked"_s, false);   // linked by a disabled link only
        addGroup(u"Cl*Only"_s, false);
        addLink(u"Clerks"_s, u"Sales"_s, false);
        addLink(u"Clerks"_s, u"O'Brien*"_s, false);
        addLink(u"Clerks"_s, u"Hidden"_s, false);
        addLink(u"Clerks"_s, u"Unlinked"_s, true);
        // A link whose access group is literally "Cl*". The "Cl" case expects it not to apply, so
        // the star is not treated as a wildcard.
        addLink(u"Cl*"_s, u"Cl*Only"_s, false);
        // Links user 8's private group to a different access group, so clerks must not see it.
        addLink(u"Clerks2"_s, u"prv8"_s, false);
    }
    void addGroup(const QString &name, bool disabled)
    {
        // Posts one group row. Its description is "<name> reports", which the test checks on every
        // visible group.
        groups->insert();
        (*groups)[u"Report Group"_s].setString(name);
        (*groups)[u"Description"_s].setString(name + u" reports"_s);
        (*groups)[u"Disabled"_s].setBoolean(disabled);
        groups->post();
    }
    void addLink(const QString &access, const QString &group, bool disabled)
    {
        // Posts one link between an access group and a report group, enabled or not.
        links->insert();
        (*links)[u"Access Group"_s].setString(access);
        (*links)[u"Report Group"_s].setString(group);
        (*links)[u"Disabled"_s].setBoolean(disabled);
        links->post();
    }
    // User number 12 makes "prv12" this user's private group. The right to run reports is always
    // granted; the right to manage them varies by case.
    static SessionContext user(const QString &accessGroup, bool manageReports)
    {
        SessionContext session;
        session.userName = u"user"_s;
        session.userNumber = 12;
        session.accessGroup = accessGroup;
        session.rights.runReports = true;
        session.rights.manageReports = manageReports;
        return session;
    }
};

TEST_F(VisibleGroupsTest, ByRightsAndLinksWithNamesMatchedExactly)
{
    // Sorted by character codes, so upper case comes before the "prv" names.
    const QStringList all{u"Cl*Only"_s, u"Hidden"_s,   u"O'Brien"_s, u"O'Brien*"_s, u"Sales"_s,
                          u"Unlinked"_s, u"prv12"_s, u"prv123"_s, u"prv8"_s};
    // Clerks see Sales and O'Brien* through enabled links plus their own prv12. They do not see
    // Hidden (disabled group), Unlinked (disabled link) or O'Brien (only the starred name is
    // linked).
    const struct Case
    {
        const char *name;
        QString accessGroup;
        bool manageReports;
        bool showPrivate;
        QStringList groups;
    } cases[] = {
        {"manager showing private groups", u"Admins"_s, true, true, all},
        {"manager hiding private groups", u"Admins"_s, true, false,
         {u"Cl*Only"_s, u"Hidden"_s, u"O'Brien"_s, u"O'Brien*"_s, u"Sales"_s, u"Unlinked"_s, u"prv8"_s}},
        {"clerk", u"Clerks"_s, false, true, {u"O'Brien*"_s, u"Sales"_s, u"prv12"_s}},
        {"showPrivate does not matter without the right", u"Clerks"_s, false, false,
         {u"O'Brien*"_s, u"Sales"_s, u"prv12"_s}},
        {"an access group without links", u"Loners"_s, false, true, {u"prv12"_s}},
        {"a star in the access group is no wildcard", u"Cl"_s, false, true, {u"prv12"_s}},
        {"a quote in the access group", u"Cl'erks"_s, false, true, {u"prv12"_s}},
    };
    // Before each call, the filter text and filter switch on both tables are set to marker values.
    // The checks after the call show that visibleGroups puts them back as they were.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        links->setFilter(u"[Access Group] = 'Nobody'"_s);
        links->setFiltered(false);
        groups->setFilter(u"[Report Group] = 'Sales'"_s);
        groups->setFiltered(true);

        const QList<CatalogueGroup> visible = visibleGroups(user(c.accessGroup, c.manageReports), c.showPrivate,
                                                            *groups, *links, *reports);
        QStringList names;
        for (const CatalogueGroup &group : visible)
            names << group.name;
        // Only the set of names is under test, not the order they come back in.
        names.sort();
        EXPECT_EQ(names, c.groups);
        for (const CatalogueGroup &group : visible) {
            // Only the user's own private group is flagged private. prv123 and prv8 are not, even
            // when a manager sees them.
            EXPECT_EQ(group.isPrivate, group.name == u"prv12"_s);
            EXPECT_EQ(group.description, group.name + u" reports"_s);
        }

        EXPECT_EQ(links->filter(), u"[Access Group] = 'Nobody'"_s);
        EXPECT_FALSE(links->isFiltered());
        EXPECT_EQ(groups->filter(), u"[Report Group] = 'Sales'"_s);
        EXPECT_TRUE(groups->isFiltered());
    }
}

TEST_F(VisibleGroupsTest, TheFilterTextsQuoteEveryName)
{
    links->setFilter(u"[Access Group] = 'Nobody'"_s);
    links->setFiltered(true);
    // Each name is quoted with doubled quotes, and a star in a name is doubled ('O''Brien**'). The
    // disabled link to Unlinked is left out, and disabled groups are excluded by the trailing
    // clause.
    EXPECT_EQ(reportGroupFilter(user(u"Clerks"_s, false), false, true, *links),
              u"(([Report Group] = 'prv12') OR ([Report Group] = 'Sales') OR ([Report Group] = 'O''Brien**') "
              "OR ([Report Group] = 'Hidden')) AND (NOT [Disabled])"_s);
    // Building the filter leaves the links table's own filter and its filtered flag untouched.
    EXPECT_EQ(links->filter(), u"[Access Group] = 'Nobody'"_s);
    EXPECT_TRUE(links->isFiltered());
    // A manager hiding private groups gets only 'prv12*'. The expected lists above show this hides
    // prv123 as well but keeps prv8.
    EXPECT_EQ(reportGroupFilter(user(u"Admins"_s, true), true, false, *links), u"([Report Group] <> 'prv12*')"_s);
    // A manager showing everything gets an empty filter, meaning no restriction.
    EXPECT_EQ(reportGroupFilter(user(u"Admins"_s, true), true, true, *links), QString());
}

TEST_F(VisibleGroupsTest, ListsEachGroupsReportsWithTheirState)
{
    // Each row differs from "Fresh" in one field only: the current flag, a stamp one day earlier,
    // a configuration with nothing after "rCfg00", or a file that does not exist.
    const QString file = reportFile(u"listed.rpt"_s);
    const QString missing = scratchDir() + u"/nothere.rpt"_s;
    struct Case
    {
        Row row;
        RowState state;
    } cases[] = {
        {{.description = u"Fresh"_s, .file = file, .current = true, .configuration = u"rCfg00[Report]"_s,
          .stamp = defaultFileTime()}, RowState::Current},
        {{.description = u"Flagged"_s, .file = file, .current = false, .configuration = u"rCfg00[Report]"_s,
          .stamp = defaultFileTime()}, RowState::NotCurrent},
        {{.description = u"Stale"_s, .file = file, .current = true, .configuration = u"rCfg00[Report]"_s,
          .stamp = defaultFileTime().addDays(-1)}, RowState::OutOfDate},
        {{.description = u"Bare"_s, .file = file, .current = true, .configuration = u"rCfg00"_s,
          .stamp = defaultFileTime()}, RowState::BadConfiguration},
        {{.description = u"Lost"_s, .file = missing, .current = true, .configuration = u"rCfg00[Report]"_s,
          .stamp = defaultFileTime(), .disabled = true}, RowState::FileMissing},
    };
    for (Case &c : cases)
        c.row.group = u"Sales"_s;
    // The returned numbers are kept so the reports can be checked to come back in the order they
    // were added.
    QList<int> numbers;
    for (const Case &c : cases)
        numbers << addReport(c.row);
    // A report in a group this clerk cannot see, so the count of Sales reports must stay at five.
    addReport({.description = u"Elsewhere"_s, .group = u"prv8"_s, .file = file});

    const QList<CatalogueGroup> visible = visibleGroups(user(u"Clerks"_s, false), true, *groups, *links, *reports);
    const auto sales = std::find_if(visible.begin(), visible.end(), [](const CatalogueGroup &g) {
        return g.name == u"Sales"_s;
    });
    ASSERT_NE(sales, visible.end());
    ASSERT_EQ(sales->reports.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < sales->reports.size(); ++i) {
        const CatalogueReport &report = sales->reports[i];
        SCOPED_TRACE(report.description.toStdString());
        // Reports are matched by position, which assumes they are listed in insertion order.
        EXPECT_EQ(report.number, numbers[i]);
        EXPECT_EQ(report.description, cases[i].row.description);
        EXPECT_EQ(report.reportFile, cases[i].row.file);
        EXPECT_EQ(report.disabled, cases[i].row.disabled);
        EXPECT_EQ(report.state, cases[i].state) << toString(report.state).toStdString();
    }
}

// --- The stored setup view

TEST(StoredSetupView, ShowsTheSetupAfterTheMarkerOrSaysWhyNot)
{
    // The text must begin with exactly "rCfg00", case included, and something must follow the
    // marker. What is shown is the text after the marker.
    const struct
    {
        QString configuration;
        QString shown;
    } cases[] = {
        {QString(), u"< Empty - initialize first >"_s},
        {u"rCfg00"_s, u"< Damaged or unknown configuration - initialize first >"_s},
        {u"rcfg00[Report]"_s, u"< Damaged or unknown configuration - initialize first >"_s},
        {u"[Report]\r\nA=1"_s, u"< Damaged or unknown configuration - initialize first >"_s},
        {u"rCfg00[Report]\r\nA=1"_s, u"[Report]\r\nA=1"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(storedSetupViewText(c.configuration), c.shown) << c.configuration.toStdString();
}

class StoredSetupRowTest : public CatalogueFixture
{
};

TEST_F(StoredSetupRowTest, ANeverInitializedReportShowsEmpty)
{
    at(addReport({.file = reportFile(u"never.rpt"_s)}));
    // A row added without any configuration shows the Empty message.
    EXPECT_EQ(storedSetupViewText(*reports), u"< Empty - initialize first >"_s);
}

// --- Preparing a report

TEST(PrepareSwitches, FollowTheCommand)
{
    // The commands' numeric values are fixed at 64, 66, 67 and 68. The first switch is set only
    // for the initialising commands, and the third only for the commands that set options.
    const struct
    {
        ReportCommand command;
        int number;
        PrepareSwitches switches;
    } cases[] = {
        {ReportCommand::RunReport, 66, {false, true, false}},
        {ReportCommand::InitializeOnly, 64, {true, false, false}},
        {ReportCommand::SetOptions, 67, {false, true, true}},
        {ReportCommand::InitializeAndSetOptions, 68, {true, true, true}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(int(c.command), c.number);
        EXPECT_EQ(switchesFor(c.command), c.switches) << c.number;
    }
}

//! What a run options window was asked to do.
struct WindowCalls
{
    // Filled in by FakeOpener when the window is opened.
    bool opened = false;
    bool setupMode = false;
    // Records save, show and closed in the order they happened.
    QStringList calls;
    // Whether the record handed to the window was ok at the moment it was opened.
    bool recordOk = false;
};

class FakeWindow : public RunOptionsHandle
{
public:
    // The window owns the record it is given until it is destroyed.
    FakeWindow(std::unique_ptr<TReportClass> record, WindowCalls &calls) : m_record(std::move(record)), m_calls(calls) {}
    // Destruction is recorded as "closed", which shows when prepareReport lets go of the window.
    ~FakeWindow() override { m_calls.calls << u"closed"_s; }
    TReportClass &record() override { return *m_record; }
    void save() override { m_calls.calls << u"save"_s; }
    void show() override { m_calls.calls << u"show"_s; }

private:
    std::unique_ptr<TReportClass> m_record;
    WindowCalls &m_calls;
};

class FakeOpener : public RunOptionsOpener
{
public:
    explicit FakeOpener(WindowCalls &calls, bool fail = false) : m_calls(calls), m_fail(fail) {}
    std::unique_ptr<RunOptionsHandle> open(std::unique_ptr<TReportClass> record, bool setupMode) override
    {
        // With fail set, it throws before recording anything, so the error path can be tested.
        if (m_fail)
            throw std::runtime_error("the window could not be made");
        m_calls.opened = true;
        m_calls.setupMode = setupMode;
        m_calls.recordOk = record->ok;
        return std::make_unique<FakeWindow>(std::move(record), m_calls);
    }

private:
    WindowCalls &m_calls;
    bool m_fail;
};

//! The logs the engine makes, as models whose modal showing is noted.
struct ShownLogs
{
    // Counts modal shows across all logs. Tests reset it before use.
    static inline int modal = 0;
    class Log : public LogModel
    {
    public:
        using LogModel::LogModel;
        // Counts the modal shows, then shows the log as usual.
        void show(bool isModal) override
        {
            modal += isModal ? 1 : 0;
            LogModel::show(isModal);
        }
    };
};

class PrepareReportTest : public CatalogueFixture
{
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        ShownLogs::modal = 0;
        // Every log the engine makes during these tests is a ShownLogs::Log, so modal shows get
        // counted.
        EngineLog::setFactory([](const EngineLogSettings &settings) {
            return std::make_unique<ShownLogs::Log>(settings);
        });
        context.processing = &processing;
        // Records each busy on and off, in order.
        context.busy = [this](bool on) { busyCalls << on; };
    }
    void TearDown() override
    {
        // Clears the factory so later tests do not get these logs.
        EngineLog::setFactory({});
        CatalogueFixture::TearDown();
    }
    //! A row initialized and current for the report file \a name.
    int currentReport(const QString &name)
    {
        const QString file = reportFile(name);
        return addReport({.file = file, .current = true, .configuration = u"rCfg00"_s + initialisedSetup(file),
                          .stamp = defaultFileTime()});
    }

    PrepareContext context;
    QList<bool> busyCalls;
};

TEST_F(PrepareReportTest, ARowThatIsNotThereDoesNothing)
{
    // A number with no row returns NotFound. No prompt is asked and busy is never set, so the row
    // lookup happens before busy is set.
    EXPECT_EQ(prepareReport(*reports, 999, ReportCommand::InitializeOnly, context), PrepareResult::NotFound);
    EXPECT_TRUE(prompts.asked().isEmpty());
    EXPECT_TRUE(busyCalls.isEmpty());
}

TEST_F(PrepareReportTest, InitializeOnlyOfAMissingFileGivesAnOkBoxWithoutLog)
{
    const QString missing = scratchDir() + u"/missing.rpt"_s;
    const int number = addReport({.file = missing});
    EXPECT_EQ(prepareReport(*reports, number, ReportCommand::InitializeOnly, context), PrepareResult::NotUsable);
    ASSERT_EQ(prompts.asked().size(), 1);
    const PromptRequest &box = prompts.asked().front();
    EXPECT_EQ(box.caption, u"Report Error"_s);
    EXPECT_EQ(box.text, u"The report file:\n"_s + missing + u"\nCould not be found/opened"_s);
    EXPECT_EQ(box.buttons, PromptButtons::Ok);
    // Busy is switched on and then off again, even though the report could not be used.
    EXPECT_EQ(busyCalls, QList<bool>({true, false}));
}

TEST_F(PrepareReportTest, InitializeOnlyThatSucceedsOffersTheLog)
{
    // Each answer adds a new row. Yes shows the log modally once; No shows it no times.
    for (const PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        SCOPED_TRACE(toString(answer).toStdString());
        prompts.clear();
        ShownLogs::modal = 0;
        prompts.addAnswer(answer, u"View Log File?"_s);
        const int number = addReport({.file = reportFile(u"init.rpt"_s)});
        EXPECT_EQ(prepareReport(*reports, number, ReportCommand::InitializeOnly, context), PrepareResult::Initialised);
        ASSERT_EQ(prompts.asked().size(), 1);
        const PromptRequest &box = prompts.asked().front();
        EXPECT_EQ(box.caption, u"Successful Initialization"_s);
        EXPECT_EQ(box.text, u"Successfully initialised\nView Log File?"_s);
        EXPECT_EQ(box.buttons, PromptButtons::YesNo);
        EXPECT_EQ(ShownLogs::modal, answer == PromptAnswer::Yes ? 1 : 0);
        // After initialising, the stored row has a well-formed configuration and is marked
        // current.
        ASSERT_TRUE(reports->locate(u"Validation #"_s, number));
        EXPECT_TRUE(TReportClass::isWellFormed(reports->memo(u"Configuration"_s)));
        EXPECT_TRUE((*reports)[u"Current"_s].asBoolean());
    }
}

TEST_F(PrepareReportTest, RunReportOnAReportSavedAgainIsOutOfDate)
{
    const int number = currentReport(u"changed.rpt"_s);
    // The report file is written again, later.
    reportFile(u"changed.rpt"_s, defaultFileTime().addSecs(60));
    EXPECT_EQ(prepareReport(*reports, number, ReportCommand::RunReport, context), PrepareResult::NotUsable);
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().front().caption, u"Report Error"_s);
    EXPECT_EQ(prompts.asked().front().text, u"Record out of date (report has changed?)\n\nInitialize"_s);
    EXPECT_EQ(prompts.asked().front().buttons, PromptButtons::Ok);
}

TEST_F(PrepareReportTest, WithoutARunOptionsWindowShowingCommandsSaySo)
{
    // InitializeOnly is left out because the test above shows it succeeds with no opener set.
    for (const ReportCommand command : {ReportCommand::RunReport, ReportCommand::SetOptions,
                                        ReportCommand::InitializeAndSetOptions}) {
        SCOPED_TRACE(int(command));
        prompts.clear();
        const int number = currentReport(u"nowindow.rpt"_s);
        EXPECT_EQ(prepareReport(*reports, number, command, context), PrepareResult::NoOptionsWindow);
        ASSERT_EQ(prompts.asked().size(), 1);
        EXPECT_EQ(prompts.asked().front().caption, u"Run Report"_s);
        EXPECT_EQ(prompts.asked().front().text, noOptionsWindowText());
    }
}

TEST_F(PrepareReportTest, TheRunOptionsWindowIsMadeSavedAndShownByTheCommand)
{
    // Setup mode is on for the commands that set options. Initialising commands save before
    // showing. InitializeOnly saves and then closes without showing, and asks the success box. In
    // every case the window is closed before prepareReport returns.
    const struct Case
    {
        ReportCommand command;
        PrepareResult result;
        bool setupMode;
        QStringList calls;
        QStringList captions;
    } cases[] = {
        {ReportCommand::RunReport, PrepareResult::Opened, false, {u"show"_s, u"closed"_s}, {}},
        {ReportCommand::SetOptions, PrepareResult::Opened, true, {u"show"_s, u"closed"_s}, {}},
        {ReportCommand::InitializeAndSetOptions, PrepareResult::Opened, true, {u"save"_s, u"show"_s, u"closed"_s}, {}},
        {ReportCommand::InitializeOnly, PrepareResult::Initialised, false, {u"save"_s, u"closed"_s},
         {u"Successful Initialization"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.command));
        prompts.clear();
        WindowCalls calls;
        FakeOpener opener(calls);
        // The fixture's context lives across cases, so each case points it at that case's own
        // opener.
        context.opener = &opener;
        const int number = currentReport(u"window.rpt"_s);
        EXPECT_EQ(prepareReport(*reports, number, c.command, context), c.result);
        EXPECT_TRUE(calls.opened);
        EXPECT_TRUE(calls.recordOk);
        EXPECT_EQ(calls.setupMode, c.setupMode);
        EXPECT_EQ(calls.calls, c.calls);
        QStringList captions;
        for (const PromptRequest &asked : prompts.asked())
            captions << asked.caption;
        EXPECT_EQ(captions, c.captions);
    }
}

TEST_F(PrepareReportTest, AnExceptionOnTheWayGoesToTheErrorBox)
{
    WindowCalls calls;
    FakeOpener opener(calls, true);
    context.opener = &opener;
    const int number = currentReport(u"throws.rpt"_s);
    // The exception's message becomes an error box titled with the application title, and busy is
    // still switched off afterwards.
    EXPECT_EQ(prepareReport(*reports, number, ReportCommand::RunReport, context), PrepareResult::Failed);
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().front().caption, applicationTitle());
    EXPECT_EQ(prompts.asked().front().text, u"the window could not be made"_s);
    EXPECT_EQ(prompts.asked().front().icon, PromptIcon::Error);
    EXPECT_EQ(busyCalls, QList<bool>({true, false}));
}

} // namespace
