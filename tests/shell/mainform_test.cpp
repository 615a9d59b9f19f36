// The main window, built for a given session context on a real internal database.
#include "engine/printsession.h"
#include "platform/clock.h"
#include "platform/clocktimer.h"
#include "platform/formplacement.h"
#include "platform/gradientcaption.h"
#include "platform/helpsystem.h"
#include "platform/helpviewer.h"
#include "platform/registry.h"
#include "platform/scriptedpromptservice.h"
#include "session/sessioncontext.h"
#include "shell/aboutbox.h"
#include "shell/docksites.h"
#include "shell/mainform.h"
#include "store/datamodules.h"
#include "store/storeerror.h"
#include "shellfixture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace qv;

namespace {

// Fixture for the main window tests. It installs a manual clock and a scratch registry file, and
// sets up a session for user "ann" with every right. makeForm builds the form and applies its
// rights. startForm also runs FormCreate and advances the clock past the first tick.
class MainFormTest : public test::ShellFixture
{
protected:
    void SetUp() override
    {
        // The manual clock goes in before the base setup and comes out only after everything is
        // torn down, so the form's timers fire only when a test calls clock.advance.
        Clock::setInstance(&clock);
        ShellFixture::SetUp();
        session.userName = QStringLiteral("ann");
        session.userNumber = 7;
        // Every right is on by default; tests that need fewer overwrite session.rights before
        // building the form.
        session.rights = {true, true, true, true};
    }

    void TearDown() override
    {
        // The form is destroyed before the base fixture is torn down, so it never outlives the
        // data and prompts it was built on.
        form.reset();
        ShellFixture::TearDown();
        // Cleared last so the global clock never points at this fixture's destroyed member.
        Clock::setInstance(nullptr);
    }

    TMainForm &makeForm()
    {
        // Assigning to the unique_ptr destroys any earlier form first. Rights are applied straight
        // after construction so menu and button visibility is settled before anything is shown.
        // Tests that must install centre factories or a terminate handler use this rather than
        // startForm and call FormCreate themselves.
        form = std::make_unique<TMainForm>(session, data, registry);
        form->applyRights();
        return *form;
    }

    // Logged on: FormCreate, then the first tick shows the window.
    TMainForm &startForm()
    {
        TMainForm &f = makeForm();
        f.FormCreate();
        // 100 ms is the interval FormCreate gives the session timer (checked in the first-tick
        // test), so this one advance fires exactly the first tick, which shows the window and
        // switches the timer to 30000 ms.
        clock.advance(100);
        return f;
    }

    int addSessionRow()
    {
        // Only "User Name" is set. "Validation #" is read back after post, and tests use that
        // value as a session number, own or foreign.
        TableCursor sessions(data.ownSession, InternalTables::session());
        sessions.open();
        sessions.insert();
        sessions[QStringLiteral("User Name")].setString(session.userName);
        sessions.post();
        return sessions[QStringLiteral("Validation #")].asInteger();
    }

    // Registry key under which the main window's placement and dock values are read and written
    // for this user.
    QString mainKey() const { return session.userKey() + QStringLiteral("\\Main"); }

    ManualClock clock;
    // Every placement the form saves goes to a file in the scratch directory, so closing and
    // reopening tests read back their own writes.
    Registry registry{test::scratchDir() + QStringLiteral("/registry.txt")};
    std::unique_ptr<TMainForm> form;
};

// Help requests, noted instead of shown.
class RecordingHelp : public HelpSystem
{
public:
    // Ordered log of help calls, in the same text form the menu test expects, e.g.
    // showTopic(10200) gives "topic 10200" and an empty search key gives "search " with its
    // trailing space.
    QStringList requests;
    void showTopic(int context) override { requests << QStringLiteral("topic %1").arg(context); }
    void showContents() override { requests << QStringLiteral("contents"); }
    void showSearch(const QString &key) override { requests << QStringLiteral("search ") + key; }
    void showHelpOnHelp() override { requests << QStringLiteral("on help"); }
};

// A centre window for the docking tests: a plain window that may refuse closing.
class FakeCentre : public QWidget, public CentreWindow
{
public:
    bool refuse = false;
    // Counts mainClosing calls from the form.
    int closings = 0;
    // With refuse set, the form's close query is blocked; the docking test toggles it to check
    // both outcomes.
    bool closeQuery() override { return !refuse; }
    void mainClosing() override { ++closings; }
    // Deliberately empty: detaching needs no bookkeeping in this fake.
    void detachFromMain() override {}
};

} // namespace

// Checks every named action against the one effect it should have and requires a tooltip on each.
// It then checks the Pack and Reindex submenus, and that each menu has its own F1 help context.
TEST_F(MainFormTest, EachMenuItemOpensWhatItNames)
{
    TableCursor users(data.ownSession, InternalTables::user()); // the password window opens on the own row
    users.open();
    users.insert();
    users[QStringLiteral("User Name")].setString(session.userName);
    users.post();
    RecordingHelp help;
    // Help calls go to the recorder instead of a viewer; uninstalled at the end of the test.
    HelpSystem::setInstance(&help);
    TMainForm &f = startForm();
    QStringList centres;
    // Both factories only record their name and return nullptr, so triggering a centre action
    // leaves nothing docked.
    f.setCentreFactory(Centre::ReportCentre, [&](MainFormHost &) { centres << QStringLiteral("Report Centre"); return nullptr; });
    f.setCentreFactory(Centre::AccessCentre, [&](MainFormHost &) { centres << QStringLiteral("Access Centre"); return nullptr; });

    // What one trigger did: the modal window it opened (answered with Cancel),
    // the prompt it showed, the help it asked for, or the centre it opened.
    const auto effectOf = [&](const std::function<void()> &trigger) {
        // Counts are taken before the trigger so that only the new prompts, help requests and
        // centres are reported.
        const qsizetype promptsBefore = prompts.asked().size();
        const qsizetype helpBefore = help.requests.size();
        const qsizetype centresBefore = centres.size();
        QStringList effects;
        // A zero-interval timer fires as soon as a modal dialog's own event loop runs. It records
        // the dialog's title and rejects it, which lets trigger() return instead of blocking. If
        // no modal window is active when it fires, it does nothing.
        QTimer answer;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                effects << QStringLiteral("window ") + dialog->windowTitle();
                dialog->reject();
            }
        });
        answer.start();
        trigger();
        // Stopped so it cannot reject a dialog opened later in the test.
        answer.stop();
        for (qsizetype i = promptsBefore; i < prompts.asked().size(); ++i)
            effects << QStringLiteral("prompt ") + prompts.asked()[i].text;
        for (qsizetype i = helpBefore; i < help.requests.size(); ++i)
            effects << QStringLiteral("help ") + help.requests[i];
        for (qsizetype i = centresBefore; i < centres.size(); ++i)
            effects << QStringLiteral("centre ") + centres[i];
        // Effects are joined in a fixed order: window, prompts, help, then centres. For example,
        // "Contents" yields just "help contents", and a trigger with two effects would yield
        // "window X|prompt Y".
        return effects.join(QLatin1Char('|'));
    };

    struct Item { const char *name; const char *effect; };
    // Action object names paired with the exact effectOf text each must produce.
    const Item items[] = {
        {"ReportCentre", "centre Report Centre"},
        {"ManageAliases", "prompt The List Alias window is not available in this release."},
        {"PrinterSetup", "window Printer Setup"},
        {"AccessCentre", "centre Access Centre"},
        {"ChangePassword", "window Change Password"},
        {"WhoAmI", "window Who Am I?"},
        {"Preferences", "window Set Preferences"},
        {"Dates", "window Report Constants"},
        {"Headers", "window Report Header Values"},
        {"DatabaseAliases", "window Database Alias Management"},
        {"Contents", "help contents"},
        {"SearchForHelp", "help search "},
        {"HowToUseHelp", "help on help"},
        {"Support", "help topic 10200"},
        {"OnTheWeb", "help topic 10220"},
        {"About", "window About Quorvel"},
    };
    // A missing action fails this item at once, since triggering a null pointer cannot be checked.
    for (const Item &item : items) {
        QAction *a = f.action(QString::fromLatin1(item.name));
        ASSERT_NE(a, nullptr) << item.name;
        EXPECT_EQ(effectOf([a] { a->trigger(); }), QString::fromLatin1(item.effect)) << item.name;
        EXPECT_FALSE(a->toolTip().isEmpty()) << item.name;
    }
    // The Setup button itself opens the preferences.
    EXPECT_EQ(effectOf([&] { f.speedButton(QStringLiteral("setupSpeedBtn"))->click(); }), QStringLiteral("window Set Preferences"));

    // Pack and Reindex offer the same tables, then "All Tables"; none is in this release yet.
    const auto tables = [&](const char *menu) {
        // Collects the non-separator captions of the named submenu. Each entry must report the
        // window of its own menu as not available.
        QStringList captions;
        for (QAction *a : f.findChild<QMenu *>(QString::fromLatin1(menu))->actions()) {
            if (a->isSeparator())
                continue;
            captions << a->text();
            // Chosen from the menu's object name: "PackTables" expects "Pack Tables"; any other
            // menu expects "Reindex Tables".
            const QString name = QString::fromLatin1(menu) == u"PackTables" ? QStringLiteral("Pack Tables") : QStringLiteral("Reindex Tables");
            EXPECT_EQ(effectOf([a] { a->trigger(); }), QStringLiteral("prompt The %1 window is not available in this release.").arg(name))
                << menu << " " << a->text().toStdString();
        }
        return captions;
    };
    // Both submenus must list the same captions in the same order, more than one of them, ending
    // with "All Tables".
    const QStringList packed = tables("PackTables");
    EXPECT_EQ(packed, tables("ReindexTables"));
    EXPECT_GT(packed.size(), 1);
    EXPECT_EQ(packed.last(), QStringLiteral("All Tables"));

    // F1 in any of the menus opens a topic of its own.
    for (QMenu *menu : f.findChildren<QMenu *>())
        EXPECT_GT(HelpViewer::helpContextOf(menu), 0) << menu->objectName().toStdString();
    // Leaves no recorder installed for later tests.
    HelpSystem::setInstance(nullptr);
}

// Tool button visibility must follow rights.all(), and the menu items must follow single rights.
// The Change Password item follows mayChangePassword alone. The Help button must close the gap
// left by a hidden Tools button.
TEST_F(MainFormTest, MenusAndTheToolsButtonFollowTheRights)
{
    // mayChange varies independently of the rights; "manage-users" turns it off to show that
    // Change Password ignores the rights.
    struct Case { const char *name; Rights rights; bool mayChange; };
    const Case cases[] = {
        {"none", {false, false, false, false}, true},
        {"view-users", {true, false, false, false}, true},
        {"manage-users", {false, true, false, false}, false},
        {"three-of-four", {true, true, true, false}, true},
        {"all", {true, true, true, true}, true},
    };
    for (const Case &c : cases) {
        session.rights = c.rights;
        session.mayChangePassword = c.mayChange;
        // Each case builds a fresh form, and the previous one is destroyed by the reassignment.
        TMainForm &f = makeForm();
        f.show();
        // The form is shown and events are processed so the buttons have their laid-out geometry
        // before it is measured.
        QApplication::processEvents();
        EXPECT_GE(f.width(), 150);
        EXPECT_EQ(f.action(QStringLiteral("AccessCentre"))->isVisible(), c.rights.viewUsers) << c.name;
        EXPECT_EQ(f.action(QStringLiteral("AccessCentreSeparator"))->isVisible(), c.rights.viewUsers) << c.name;
        EXPECT_EQ(f.action(QStringLiteral("DatabaseAliases"))->isVisible(), c.rights.manageUsers) << c.name;
        EXPECT_EQ(f.action(QStringLiteral("SetupSeparator"))->isVisible(), c.rights.manageUsers) << c.name;
        EXPECT_EQ(f.action(QStringLiteral("ChangePassword"))->isEnabled(), c.mayChange) << c.name;
        const QToolButton *tools = f.speedButton(QStringLiteral("toolSpeedBtn"));
        const QToolButton *setup = f.speedButton(QStringLiteral("setupSpeedBtn"));
        const QToolButton *help = f.speedButton(QStringLiteral("helpSpeedBtn"));
        EXPECT_EQ(tools->isVisible(), c.rights.all()) << c.name;
        // Help sits right after Tools, or in its place.
        const int helpAfter = (c.rights.all() ? tools : setup)->geometry().right();
        EXPECT_GT(help->geometry().left(), helpAfter) << c.name;
        EXPECT_LT(help->geometry().left() - helpAfter, 8) << c.name;
        // Report Centre is visible whatever the rights.
        EXPECT_TRUE(f.action(QStringLiteral("ReportCentre"))->isVisible());
    }
}

TEST_F(MainFormTest, KeysDropTheMenusAndTypedCharactersGoNowhere)
{
    // Not all rights, so the Tools button is hidden and "T" must open nothing.
    session.rights = {true, false, true, false};
    TMainForm &f = startForm();
    f.activateWindow();
    f.runTView()->setFocus();
    // Key presses are only meaningful once the run list really has focus, so the test waits for
    // it.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == f.runTView(); }));
    QTreeWidgetItem *before = f.runTView()->currentItem();
    ASSERT_EQ(before->text(0), QStringLiteral("Waiting To Start"));

    // Key, modifiers and the button whose menu must open, or nullptr when no menu may open.
    // Shift+H still opens Help, while Ctrl+R and unassigned letters open none.
    struct Case { Qt::Key key; Qt::KeyboardModifiers modifiers; const char *menu; };
    const Case cases[] = {
        {Qt::Key_R, Qt::NoModifier, "rptSpeedBtn"}, {Qt::Key_U, Qt::NoModifier, "userSpeedBtn"},
        {Qt::Key_S, Qt::NoModifier, "setupSpeedBtn"}, {Qt::Key_H, Qt::ShiftModifier, "helpSpeedBtn"},
        {Qt::Key_R, Qt::ControlModifier, nullptr},    {Qt::Key_T, Qt::NoModifier, nullptr}, // no Tools button
        {Qt::Key_X, Qt::NoModifier, nullptr},
    };
    for (const Case &c : cases) {
        QTest::keyPress(f.runTView(), c.key, c.modifiers);
        QTest::keyRelease(f.runTView(), c.key, c.modifiers);
        // Every button menu is checked after each key, and each is hidden so the next case starts
        // with all menus closed.
        for (const char *name : {"rptSpeedBtn", "userSpeedBtn", "setupSpeedBtn", "toolSpeedBtn", "helpSpeedBtn"}) {
            QMenu *menu = f.buttonMenu(QString::fromLatin1(name));
            EXPECT_EQ(menu->isVisible(), c.menu && qstrcmp(name, c.menu) == 0) << name << " after key " << c.key;
            menu->hide();
        }
    }
    // "R" would have moved the run list to "Running" had it reached it.
    EXPECT_EQ(f.runTView()->currentItem(), before);
}

// Before the first tick the form is hidden and the timer runs at 100 ms. After it, the window
// shows, the timer runs at 30000 ms, and the stored dock values are decoded into the three site
// words.
TEST_F(MainFormTest, FirstTickDecodesTheStoredDockWordsAndShowsTheWindow)
{
    // Stored values and the words the first tick must produce: 5120 on the left is kept, 2048 on
    // the right becomes 1025, and 6146 on the bottom becomes 2050.
    registry.writeInteger(mainKey(), QStringLiteral("lhsDockPanel.Tag"), 5120);
    registry.writeInteger(mainKey(), QStringLiteral("rhsDockPanel.Tag"), 2048); // bit 11 on a side: counts as 0
    registry.writeInteger(mainKey(), QStringLiteral("botDockPanel.Tag"), 6146);
    TMainForm &f = makeForm();
    f.FormCreate();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.sessionTimer()->isActive());
    EXPECT_EQ(f.sessionTimer()->interval(), 100);
    clock.advance(100);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.sessionTimer()->interval(), 30000);
    EXPECT_EQ(f.dockSites().word(0), 5120);
    EXPECT_EQ(f.dockSites().word(1), 1025);
    EXPECT_EQ(f.dockSites().word(2), 2050); // the Report Centre stays on the left only
    // With nothing docked, all three sites start collapsed at a size of at most 1.
    for (int site = 0; site < 3; ++site) {
        EXPECT_TRUE(f.dockSites().isCollapsed(site)) << site;
        EXPECT_LE(f.dockSites().size(site), 1) << site;
    }
    EXPECT_TRUE(f.mainFormStorage().isActive());
}

TEST_F(MainFormTest, TheReportCentreOpensDockedAtStartWhenTheUserAsksForIt)
{
    // Same bottom value as 6146 in the first-tick test, but here the preference asks for the
    // Report Centre at start.
    registry.writeInteger(mainKey(), QStringLiteral("botDockPanel.Tag"), 2050 + 4096);
    session.preferences.openReportCentre = true;
    FakeCentre *centre = nullptr;
    TMainForm &f = makeForm();
    f.setCentreFactory(Centre::ReportCentre, [&](MainFormHost &) {
        centre = new FakeCentre;
        centre->resize(300, 120);
        return centre;
    });
    f.FormCreate();
    // Taken before the first tick, so the check below measures growth caused by docking the
    // 120-pixel-high centre.
    const int heightBefore = f.height();
    clock.advance(100);
    ASSERT_NE(centre, nullptr);
    EXPECT_TRUE(f.dockSites().panel(2)->isAncestorOf(centre));
    EXPECT_FALSE(f.dockSites().isCollapsed(2));
    EXPECT_TRUE(f.dockSites().isCollapsed(0));
    EXPECT_GE(f.height(), heightBefore + 120);
    // Disabled while the centre is open; with no centre open it stays enabled (see the
    // not-available test).
    EXPECT_FALSE(f.action(QStringLiteral("ReportCentre"))->isEnabled()); // while it is open

    // A refusing centre keeps the program, and everything docked, in place.
    centre->refuse = true;
    // A refused close query must leave the window shown and the centre still docked.
    EXPECT_FALSE(f.FormCloseQuery());
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.dockSites().panel(2)->isAncestorOf(centre));
    centre->refuse = false;
    // On an accepted close, the centre is floated out before placement is saved. The bottom site
    // is therefore saved collapsed, keeping its stored value of 6146 and a height equal to its
    // collapsed size.
    EXPECT_TRUE(f.FormCloseQuery());
    EXPECT_FALSE(f.dockSites().panel(2)->isAncestorOf(centre)); // floated out before the placement is saved
    EXPECT_TRUE(f.dockSites().isCollapsed(2));
    EXPECT_EQ(registry.readInteger(mainKey(), QStringLiteral("botDockPanel.Tag")), 2050 + 4096);
    EXPECT_EQ(registry.readInteger(mainKey(), QStringLiteral("botDockPanel.Height")), f.dockSites().size(2));
    // Out of the bottom panel by now, so the test deletes the centre itself.
    delete centre;
}

TEST_F(MainFormTest, ClosingSavesThePlacementUnderTheUserKeyAndDeletesTheSessionRow)
{
    session.sessionNumber = addSessionRow();
    // A second row that closing must leave alone; only the form's own session row is deleted.
    const int other = addSessionRow();
    TMainForm &f = startForm();
    // Closing must also close the print engine.
    PrintSession::instance().PEOpenEngine(); // as after logon
    f.setGeometry(40, 50, 420, 300);
    f.close();
    EXPECT_FALSE(PrintSession::instance().isOpen()) << "the print engine closes with the program";
    EXPECT_FALSE(f.isVisible());
    // All ten placement values are written under the user key, and Left keeps the 40 set above.
    for (const char *name : {"Left", "Top", "Width", "Height", "lhsDockPanel.Width", "rhsDockPanel.Width",
                             "botDockPanel.Height", "lhsDockPanel.Tag", "rhsDockPanel.Tag", "botDockPanel.Tag"})
        EXPECT_TRUE(registry.valueExists(mainKey(), QString::fromLatin1(name))) << name;
    EXPECT_EQ(registry.readInteger(mainKey(), QStringLiteral("Left")), 40);

    TableCursor sessions(data.ownSession, InternalTables::session());
    sessions.open();
    EXPECT_FALSE(sessions.locate(QStringLiteral("Validation #"), session.sessionNumber));
    EXPECT_TRUE(sessions.locate(QStringLiteral("Validation #"), other));
    EXPECT_TRUE(prompts.asked().isEmpty());

    // The next main window of this user comes back where this one was.
    form.reset();
    TMainForm &again = startForm();
    EXPECT_EQ(again.geometry().topLeft(), QPoint(40, 50));
}

TEST_F(MainFormTest, AFailureDeletingTheSessionRowIsReportedAndClosingGoesOn)
{
    session.sessionNumber = addSessionRow();
    TMainForm &f = startForm();
    // With the store closed the session row cannot be deleted. Closing must show exactly one error
    // prompt and still hide the window.
    data.ownSession.close(); // the database is gone
    f.close();
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().caption, QStringLiteral("Quorvel Reports"));
    EXPECT_EQ(prompts.asked().first().icon, PromptIcon::Error);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(MainFormTest, WindowsNotInThisReleaseSayTheyAreNotAvailable)
{
    TMainForm &f = startForm();
    f.action(QStringLiteral("ManageAliases"))->trigger();
    // No factory is set here, so the Report Centre action shows a prompt captioned "Report Centre"
    // and stays enabled.
    f.action(QStringLiteral("ReportCentre"))->trigger();
    ASSERT_EQ(prompts.asked().size(), 2);
    EXPECT_EQ(prompts.asked()[0].text, QStringLiteral("The List Alias window is not available in this release."));
    EXPECT_EQ(prompts.asked()[1].caption, QStringLiteral("Report Centre"));
    EXPECT_TRUE(f.action(QStringLiteral("ReportCentre"))->isEnabled());
}

TEST_F(MainFormTest, AboutShowsVersionsUsersAndTheDataPath)
{
    addSessionRow();
    addSessionRow();
    // Filtered to an empty view on purpose: gather must count both session rows regardless and
    // leave the filter as it found it.
    data.SessionTbl.open();
    data.SessionTbl.setFilter(QStringLiteral("[Validation #] = 0"));
    data.SessionTbl.setFiltered(true);
    const AboutInfo info = AboutInfo::gather(data);
    EXPECT_EQ(info.product, QStringLiteral("Quorvel Reports"));
    // Exactly three dots, i.e. four numeric parts.
    EXPECT_EQ(info.version.count(QLatin1Char('.')), 3);
    EXPECT_TRUE(info.release.contains(QStringLiteral(", ")));
    EXPECT_EQ(info.engineVersions, QStringLiteral("Engine ??.??,  DLL ??.??"));
    EXPECT_EQ(info.currentUsers, QStringLiteral("2")); // every session, whatever the filter
    EXPECT_TRUE(data.SessionTbl.isFiltered());
    EXPECT_EQ(data.SessionTbl.recordCount(), 0);
    EXPECT_EQ(info.dataPath, test::scratchDir() + QStringLiteral("/data"));

    // Once the engine is open, the text carries the engine and library versions, with two spaces
    // after the comma.
    PrintSession::instance().PEOpenEngine();
    const QString engine = pe::PrintEngine::version(pe::Component::Engine).text();
    const QString library = pe::PrintEngine::version(pe::Component::Library).text();
    EXPECT_EQ(AboutInfo::gather(data).engineVersions, QStringLiteral("Engine %1,  DLL %2").arg(engine, library));
}

TEST_F(MainFormTest, TheHeartbeatKeepsTheRowAliveAndEndsTheSessionWhenItIsGone)
{
    session.sessionNumber = addSessionRow();
    // With a countdown of 4, the first tick (100 ms) and two 30 s ticks leave Last Update unset.
    // The fourth tick, at about 90.1 s on the clock, writes the current time.
    session.heartbeatCountdown = 4;
    // The heartbeat works through this filtered table, so it is prepared as logon leaves it.
    data.SessTimerTbl.open(); // as logon leaves it: filtered to the own row
    data.SessTimerTbl.setFilter(QStringLiteral("[Validation #] = %1").arg(session.sessionNumber));
    data.SessTimerTbl.setFiltered(true);
    int ended = 0;
    TMainForm &f = makeForm();
    // Termination is counted instead of ending the program.
    f.setTerminate([&] { ++ended; });
    f.FormCreate();
    // Read through a fresh cursor, so the check sees what was posted rather than the form's own
    // view.
    const auto lastUpdate = [&] {
        TableCursor reader(data.ownSession, InternalTables::session());
        reader.open();
        reader.locate(QStringLiteral("Validation #"), session.sessionNumber);
        return reader[QStringLiteral("Last Update")].asDateTime();
    };
    clock.advance(100);             // the first tick counts too
    clock.advance(2 * 30000);
    EXPECT_FALSE(lastUpdate().isValid());
    clock.advance(30000);           // the fourth tick: about 90 s after the window showed
    EXPECT_EQ(lastUpdate(), clock.now());

    // Another workstation ends this session.
    StoreSession other;
    // A second store session on the same location stands for another workstation removing this
    // session's row.
    other.open(data.ownSession.location());
    TableCursor theirs(other, InternalTables::session());
    theirs.open();
    ASSERT_TRUE(theirs.locate(QStringLiteral("Validation #"), session.sessionNumber));
    theirs.remove();
    // Within these four ticks the missing row must end the session exactly once, with a single
    // session error prompt, a hidden form and a stopped timer.
    clock.advance(4 * 30000);
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().caption, QStringLiteral("Quorvel Session Error"));
    EXPECT_EQ(prompts.asked().first().text, QStringLiteral("Session information cannot be found\n\nYour session will terminate."));
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.sessionTimer()->isActive());
    // After the session has ended, closing shows no further prompt.
    f.close(); // nothing more is asked or written
    EXPECT_EQ(prompts.asked().size(), 1);
}

TEST_F(MainFormTest, ClosingStopsTheHeartbeat)
{
    session.sessionNumber = addSessionRow();
    TMainForm &f = startForm();
    int closed = 0;
    // sessionClosed must be emitted once, and five minutes of ticks afterwards must raise no
    // prompt.
    QObject::connect(&f, &TMainForm::sessionClosed, [&] { ++closed; });
    f.close();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(f.sessionTimer()->isActive());
    clock.advance(10 * 30000);
    EXPECT_TRUE(prompts.asked().isEmpty());
}

TEST_F(MainFormTest, AFailedHeartbeatIsReportedOnceAndTheNextTickTriesAgain)
{
    session.sessionNumber = addSessionRow();
    // A countdown of 1 makes the first tick already touch the database.
    session.heartbeatCountdown = 1;
    data.SessTimerTbl.open();
    data.SessTimerTbl.setFilter(QStringLiteral("[Validation #] = %1").arg(session.sessionNumber));
    data.SessTimerTbl.setFiltered(true);
    int ended = 0;
    TMainForm &f = makeForm();
    f.setTerminate([&] { ++ended; });
    f.FormCreate();
    // Kept so the same store can be reopened later in the test.
    const StoreLocation location = data.ownSession.location();
    data.ownSession.close(); // the database goes away
    // The failed write is reported once under "Quorvel Reports", and the timer keeps running so
    // later ticks retry.
    clock.advance(100);
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().caption, QStringLiteral("Quorvel Reports"));
    EXPECT_TRUE(f.sessionTimer()->isActive());

    // On the next tick the store is reachable again but the row is gone, which ends the session.
    data.ownSession.open(location); // back again; meanwhile another copy ends this session
    TableCursor theirs(data.ownSession, InternalTables::session());
    theirs.open();
    ASSERT_TRUE(theirs.locate(QStringLiteral("Validation #"), session.sessionNumber));
    theirs.remove();
    clock.advance(30000);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(prompts.asked().last().caption, QStringLiteral("Quorvel Session Error"));
}

TEST_F(MainFormTest, MaintenanceCanHoldTheHeartbeat)
{
    session.sessionNumber = addSessionRow();
    data.SessTimerTbl.open();
    TMainForm &f = startForm();
    // Suspending stops the timer and closes the heartbeat table; resuming restarts the timer at
    // 30000 ms and reopens the table.
    f.suspendHeartbeat();
    EXPECT_FALSE(f.sessionTimer()->isActive());
    EXPECT_FALSE(data.SessTimerTbl.isOpen());
    f.resumeHeartbeat();
    EXPECT_TRUE(f.sessionTimer()->isActive());
    EXPECT_EQ(f.sessionTimer()->interval(), 30000);
    EXPECT_TRUE(data.SessTimerTbl.isOpen());
}

TEST_F(MainFormTest, TheButtonBarCannotBeHidden)
{
    TMainForm &f = startForm();
    auto *bar = f.findChild<QToolBar *>(QStringLiteral("SpeedBar1"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    // No menu of bars: neither the window's own nor one on the bar.
    EXPECT_EQ(f.createPopupMenu(), nullptr);
    EXPECT_EQ(bar->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_FALSE(bar->toggleViewAction()->isVisible());
    EXPECT_FALSE(bar->toggleViewAction()->isEnabled());

    // A right click (or the Menu key) on the bar's edge, on a button and on the window's caption opens nothing.
    const QPoint edge(bar->width() - 2, bar->height() / 2);
    QToolButton *button = f.speedButton(QStringLiteral("rptSpeedBtn"));
    // The form target uses the bar's centre in form coordinates, so the event reaches the form
    // over the bar area.
    const std::pair<QWidget *, QPoint> targets[] = {
        {bar, edge}, {button, QPoint(2, 2)}, {&f, bar->geometry().center()}, {f.caption(), QPoint(4, 4)}};
    for (const auto &[widget, at] : targets) {
        for (const auto reason : {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard}) {
            // Both a mouse right-click and the keyboard Menu key are sent to each target.
            QContextMenuEvent event(reason, at, widget->mapToGlobal(at));
            QApplication::sendEvent(widget, &event);
            QApplication::processEvents();
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << widget->objectName().toStdString();
            // Any stray popup is closed so one failure cannot carry into the next target.
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        }
    }
    // The action that would hide it does nothing.
    bar->toggleViewAction()->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(button->isVisible());
}

TEST_F(MainFormTest, AMenuButtonIsNotDrawnPressedAfterItsMenuCloses)
{
    // However the menu closes, its button ends up neither down nor hovered
    // when the pointer is elsewhere (the menu held the mouse, so no leave came).
    TMainForm &f = startForm();
    QToolButton *button = f.speedButton(QStringLiteral("rptSpeedBtn"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    // The pointer is put 200 pixels beyond the button's bottom-right corner, so no hover applies
    // once the menu is gone.
    QCursor::setPos(button->mapToGlobal(QPoint(button->width() + 200, button->height() + 200)));
    // Pressed and hovered state is set by hand, as if the button's menu had just been open.
    button->setDown(true);
    button->setAttribute(Qt::WA_UnderMouse, true);
    // aboutToHide is emitted directly; the reset may be deferred, hence the wait.
    emit button->menu()->aboutToHide();
    ASSERT_TRUE(qv::test::waitUntil([button] { return !button->isDown(); }));
    EXPECT_FALSE(button->testAttribute(Qt::WA_UnderMouse));
}

TEST_F(MainFormTest, AWindowClosedAndOpenedAgainKeepsItsSize)
{
    QSize first;
    // Four open-close cycles: the first sets 40,50 and 420x300. Every later form must come back
    // with that size and position, and each close must store the same width and height.
    for (int cycle = 0; cycle < 4; ++cycle) {
        TMainForm &f = startForm();
        QApplication::processEvents();
        if (cycle == 0) {
            f.setGeometry(40, 50, 420, 300);
            QApplication::processEvents();
            first = f.size();
        }
        EXPECT_EQ(f.size(), first) << "cycle " << cycle;
        EXPECT_EQ(f.geometry().topLeft(), QPoint(40, 50)) << "cycle " << cycle;
        f.close();
        EXPECT_EQ(registry.readInteger(mainKey(), QStringLiteral("Width")), first.width()) << "cycle " << cycle;
        EXPECT_EQ(registry.readInteger(mainKey(), QStringLiteral("Height")), first.height()) << "cycle " << cycle;
        // Destroyed before the next startForm, so the next form starts from the saved values.
        form.reset();
    }
}
