// The reports tree and the Report Centre: configuration, menu, which groups
// whom sees, the pop-up menu by rights, the commands that prepare and show
// reports, adding and editing through the report dialog's rules, two sessions
// on one store, drag and drop, and every sample report initialized from the tree.

#include "access/treeviewwidget.h"
#include "catalogue/catalogue.h"
#include "catalogue/reportdialogrules.h"
#include "catalogue/reportgrouprules.h"
#include "engine/enginelog.h"
#include "engine/initprocessing.h"
#include "platform/formplacement.h"
#include "platform/registry.h"
#include "reports/reportcentre.h"
#include "reports/reportviewtree.h"
#include "shell/shellfixture.h"
#include "store/datamodules.h"
#include "store/tableschema.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QPointer>
#include <QMenu>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace qv::test {
namespace {

// The sample folder is fixed at build time by the QV_SAMPLES_DIR macro.
const QString samples = QStringLiteral(QV_SAMPLES_DIR);

//! One log made through EngineLog::create, kept after its owner let it go.
struct MadeLog
{
    // The settings EngineLog::create was called with, so tests can check title, file name and help
    // topic.
    EngineLogSettings settings;
    LogModel model;
    // Counts show(true) calls only.
    int modalShows = 0;
};

// Forwards every line to a shared MadeLog, so a test can still read a log after the engine has
// destroyed its RecordedLog; show is only counted and hide does nothing.
class RecordedLog : public EngineLog
{
public:
    explicit RecordedLog(std::shared_ptr<MadeLog> made) : m_made(std::move(made)) {}
    void addLine(const QString &text, const QColor &colour, bool bold, int size, int before, int after, bool reset,
                 bool replace, int kind) override
    {
        m_made->model.addLine(text, colour, bold, size, before, after, reset, replace, kind);
    }
    void show(bool modal) override { m_made->modalShows += modal ? 1 : 0; }
    void hide() override {}
    bool save(const QString &path) override { return m_made->model.save(path); }
    QString text() const override { return m_made->model.text(); }

private:
    std::shared_ptr<MadeLog> m_made;
};

//! A scratch store, user "ann" (number 7, access group "Sales"), logs recorded.
class ReportTreeTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // IniProcessing is installed before any tree is built, since initializing from the tree
        // needs it.
        IniProcessing::install();
        session.userName = u"ann"_s;
        session.fullName = u"Ann"_s;
        session.userNumber = 7;
        session.accessGroup = u"Sales"_s;
        session.rights.runReports = true;
        // Registry and form data are optionals so they can be built here, after the base SetUp has
        // prepared the scratch folder and data session.
        registry.emplace(scratchDir() + u"/registry.txt"_s);
        rpt.emplace(data.ownSession);
        // Each log the code creates is appended to logs, so logs.size() tells how many logs a
        // command made and logs.last() is the newest.
        EngineLog::setFactory([this](const EngineLogSettings &settings) -> std::unique_ptr<EngineLog> {
            auto made = std::make_shared<MadeLog>();
            made->settings = settings;
            logs.append(made);
            return std::make_unique<RecordedLog>(made);
        });
    }
    void TearDown() override
    {
        // The tree, built from session, store, rpt and registry, is released first; then the log
        // factory is reset before the base fixture tears down.
        tree.reset();
        EngineLog::setFactory({});
        ShellFixture::TearDown();
    }

    void addGroup(const QString &key, const QString &description, bool disabled = false)
    {
        TableCursor groups(data.ownSession, InternalTables::reportGroup());
        groups.open();
        groups.insert();
        groups[u"Report Group"_s].setString(key);
        groups[u"Description"_s].setString(description);
        groups[u"Disabled"_s].setBoolean(disabled);
        groups.post();
    }
    int addReport(const QString &description, const QString &group, const QString &file = u"<empty>"_s,
                  bool disabled = false)
    {
        TableCursor reports(data.ownSession, InternalTables::report());
        reports.open();
        reports.insert();
        reports[u"Description"_s].setString(description);
        reports[u"Report Group"_s].setString(group);
        reports[u"Report File"_s].setString(file);
        reports[u"Disabled"_s].setBoolean(disabled);
        reports.post();
        return reports[u"Validation #"_s].asInteger();
    }
    // For a non-manager, a group appears only when its link from the access group is enabled and
    // the group itself is enabled.
    void addLink(const QString &accessGroup, const QString &reportGroup, bool disabled = false)
    {
        TableCursor links(data.ownSession, InternalTables::groupLink());
        links.open();
        links.insert();
        links[u"Access Group"_s].setString(accessGroup);
        links[u"Report Group"_s].setString(reportGroup);
        links[u"Disabled"_s].setBoolean(disabled);
        links.post();
    }

    // Replaces any earlier tree, so each case starts from a model built from the store as it is
    // now; menu A is set before build.
    TreportViewTree &makeTree()
    {
        tree.reset();
        tree = std::make_unique<TreportViewTree>(session, data.ownSession, *rpt, *registry);
        tree->setMenuItems(TreportViewTree::menuItemsA());
        tree->build();
        return *tree;
    }
    // Searches two levels only, groups under the root and then their reports, comparing node keys
    // with the number as text. FAIL returns only from this helper, so the calling test goes on
    // with the failure recorded.
    void selectReport(int number)
    {
        const QModelIndex root = tree->rootIndex();
        for (int g = 0; g < tree->rowCount(root); ++g) {
            const QModelIndex group = tree->index(g, 0, root);
            for (int i = 0; i < tree->rowCount(group); ++i) {
                const QModelIndex node = tree->index(i, 0, group);
                if (tree->nodeKey(node) == QString::number(number)) {
                    tree->select(node);
                    return;
                }
            }
        }
        FAIL() << "no node for report " << number;
    }
    //! The tree as lines: the root, "  " + group, "    " + report.
    QStringList outline() const
    {
        QStringList lines;
        const QModelIndex root = tree->rootIndex();
        lines << tree->nodeText(root);
        for (int g = 0; g < tree->rowCount(root); ++g) {
            const QModelIndex group = tree->index(g, 0, root);
            lines << u"  "_s + tree->nodeText(group);
            for (int i = 0; i < tree->rowCount(group); ++i)
                lines << u"    "_s + tree->nodeText(tree->index(i, 0, group));
        }
        return lines;
    }
    //! Reads the row of report \a number afresh.
    catalogue::RowState rowState(int number)
    {
        // A fresh cursor reads the row as it is stored now, independent of the tree's own cursor,
        // and judgeRow classifies it (NotCurrent, Current, OutOfDate and so on).
        TableCursor reports(data.ownSession, InternalTables::report());
        reports.open();
        EXPECT_TRUE(reports.locate(u"Validation #"_s, number));
        return catalogue::judgeRow(reports);
    }
    //! The report dialog's Ok with these fields, as the window would do it.
    TreportViewTree::ReportWindow dialogAnswering(const QString &name, const QString &file)
    {
        // Records whether the report table was still filtered while the dialog ran, then submits
        // the input through okClick; an empty error counts as an accepted dialog.
        return [this, name, file](ReportDialogRules &rules) {
            dialogSawFilter = rpt->ReportTbl.isFiltered();
            ReportDialogInput input;
            input.name = name;
            input.reportFile = file;
            const QString error = rules.okClick(input);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            return error.isEmpty();
        };
    }
    QString copyReport(const QString &name)
    {
        // The copy is placed in the scratch folder so that touching it never changes the delivered
        // sample.
        const QString dir = scratchDir() + u"/samples/reports"_s; // beside the internal data, not in it
        QDir().mkpath(dir);
        const QString target = dir + u'/' + name;
        // QFile::copy does not overwrite an existing file, so an older copy is removed first.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(samples + u"/reports/"_s + name, target));
        // Owner read/write is set so that touchLater can open the copy ReadWrite, even if the
        // sample itself was read-only.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }
    //! The report file rewritten: its modification time moves on by 3 seconds.
    static void touchLater(const QString &path)
    {
        QFile file(path);
        // setFileTime needs an open file, so the file is opened ReadWrite even though nothing is
        // written.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The new time comes from the file's own time rather than the clock, so the change is
        // always forward: a file modified at 10:00:00 becomes 10:00:03.
        const QDateTime later = QFileInfo(path).lastModified().addSecs(3);
        ASSERT_TRUE(file.setFileTime(later, QFileDevice::FileModificationTime));
    }

    std::optional<Registry> registry;
    std::optional<TrptFormData> rpt;
    std::unique_ptr<TreportViewTree> tree;
    QList<std::shared_ptr<MadeLog>> logs;
    // Starts true, so a dialog that never runs leaves it true and fails the EXPECT_FALSE checks.
    bool dialogSawFilter = true;
};

// --- configuration and menu

TEST_F(ReportTreeTest, ConfigurationFollowsTheRightToManageReports)
{
    struct Case { bool manage; };
    // Both rights cases get a fresh tree; only editable, mayDrag and showPrivate change, and
    // showPrivate is always the opposite of manageReports.
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.manage ? "manager" : "user");
        session.rights.manageReports = c.manage;
        TreportViewTree &t = makeTree();
        const TreeConfig &cfg = t.config();
        EXPECT_EQ(cfg.groupBasedOn, TreeGroupBasis::ReportGroups);
        EXPECT_EQ(cfg.groupCursor, &rpt->RGroupTbl);
        EXPECT_EQ(cfg.itemCursor, &rpt->ReportTbl);
        EXPECT_EQ(cfg.title, u"Reports by Report Group"_s);
        EXPECT_EQ(cfg.itemKind, u"Report"_s);
        EXPECT_EQ(cfg.itemKeyField, u"Validation #"_s);
        EXPECT_EQ(cfg.itemTextField, u"Description"_s);
        EXPECT_EQ(cfg.itemGroupField, u"Report Group"_s);
        EXPECT_EQ(cfg.itemSuspendField, u"Disabled"_s);
        EXPECT_EQ(cfg.editable, c.manage);
        EXPECT_EQ(cfg.mayDrag, c.manage);
        EXPECT_FALSE(cfg.mayCopy);
        EXPECT_TRUE(cfg.showEmptyGroups);
        EXPECT_TRUE(cfg.expandAll);
        EXPECT_EQ(cfg.showPrivate, !c.manage);
        EXPECT_EQ(t.icons(), (TreeIcons{0, 10, 14, 6, 8}));
        EXPECT_EQ(t.nodeText(t.rootIndex()), u"Reports by Report Group"_s);
    }
}

TEST_F(ReportTreeTest, MenuAListsItsItemsInOrderWithNumbersAndKeys)
{
    // parent 16 places an item under Prepare Report, which sits at index 16; -1 means top level;
    // an empty caption marks a separator; "&&" shows one ampersand in a Qt menu.
    struct Row { const char *caption; int command; const char *shortcut; int parent; };
    const Row expected[] = {
        {"Run Report", 66, "F4", -1}, {"", 0, "", -1}, {"Show All", 1, "Ctrl+S", -1}, {"Hide All", 2, "Ctrl+H", -1},
        {"", 0, "", -1}, {"Activate", 3, "Ins", -1}, {"Suspend", 4, "Del", -1}, {"", 0, "", -1},
        {"Add Report", 8, "", -1}, {"Edit Report", 9, "", -1}, {"Delete Report", 10, "", -1}, {"", 0, "", -1},
        {"Add Group", 16, "", -1}, {"Edit Group", 17, "", -1}, {"Delete Group", 18, "", -1}, {"", 0, "", -1},
        {"Prepare Report", 64, "", -1}, {"Set Options", 67, "Ctrl+O", 16}, {"Initialize Only", 64, "Ctrl+I", 16},
        {"Initialize && Set Options", 68, "Ctrl+B", 16}, {"View Report Setup", 65, "Ctrl+V", -1}, {"", 0, "", -1},
        {"Refresh", 32, "Ctrl+R", -1}, {"Show 'PRIVATE's", 69, "", -1},
    };
    const QVector<TreeMenuItem> menu = TreportViewTree::menuItemsA();
    ASSERT_EQ(menu.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].caption, QString::fromLatin1(expected[i].caption));
        // A row counts as a separator exactly when its caption is empty.
        EXPECT_EQ(menu[i].separator, expected[i].caption[0] == 0);
        EXPECT_EQ(menu[i].command, expected[i].command);
        EXPECT_EQ(menu[i].shortcut, QString::fromLatin1(expected[i].shortcut));
        EXPECT_EQ(menu[i].parent, expected[i].parent);
        // Only index 16, Prepare Report, opens a submenu.
        EXPECT_EQ(menu[i].subMenu, i == 16);
    }
    // Show 'PRIVATE's starts hidden and disabled; preparePopup decides later whether it is
    // offered.
    EXPECT_FALSE(menu.last().visible);
    EXPECT_FALSE(menu.last().enabled);
}

TEST_F(ReportTreeTest, EachIconNumberHasItsOwnImage)
{
    // A report and a disabled report, a group and a suspended group must not look alike.
    const int numbers[] = {0, 10, 14, 6, 8};
    QList<QImage> images;
    for (int n : numbers) {
        const QIcon icon = TreportViewTree::iconFor(n).value<QIcon>();
        ASSERT_FALSE(icon.isNull()) << n;
        images << icon.pixmap(16, 16).toImage();
    }
    // Compares every pair once, 5 images giving 10 pairs, so any two icons that look alike are
    // reported by their numbers.
    for (qsizetype a = 0; a < images.size(); ++a)
        for (qsizetype b = a + 1; b < images.size(); ++b)
            EXPECT_NE(images[a], images[b]) << numbers[a] << " and " << numbers[b];
}

// --- which groups whom sees

TEST_F(ReportTreeTest, GroupsListedByRightsLinksAndPrivateSwitch)
{
    addGroup(u"prv7"_s, u"Ann's own"_s);
    addGroup(u"prv8"_s, u"Someone else's"_s);
    addGroup(u"SALES"_s, u"Sales figures"_s);
    addGroup(u"STOCK"_s, u"Stock"_s);
    addGroup(u"OLD"_s, u"Old, disabled"_s, true);
    addReport(u"Own report"_s, u"prv7"_s);
    addReport(u"Monthly"_s, u"SALES"_s);
    // The full outline, with the groups ordered by their shown text and prv7 shown as PRIVATE;
    // prv8 keeps its own description.
    const QStringList all{u"Reports by Report Group"_s, u"  Old, disabled"_s, u"  PRIVATE"_s, u"    Own report"_s,
                          u"  Sales figures"_s, u"    Monthly"_s, u"  Someone else's"_s, u"  Stock"_s};

    struct Case
    {
        const char *name;
        bool manage;
        QList<std::pair<QString, bool>> links; // report group, disabled
        bool togglePrivate;
        QStringList outline;
    };
    const Case cases[] = {
        {"user without links sees only the private group", false, {}, false,
         {u"Reports by Report Group"_s, u"  PRIVATE"_s, u"    Own report"_s}},
        {"user sees linked groups that are enabled, by enabled links", false,
         {{u"SALES"_s, false}, {u"STOCK"_s, true}, {u"OLD"_s, false}}, false,
         {u"Reports by Report Group"_s, u"  PRIVATE"_s, u"    Own report"_s, u"  Sales figures"_s, u"    Monthly"_s}},
        // Hidden are the groups named like the manager's own private group's first five characters.
        {"manager hides private groups at first", true, {}, false,
         {u"Reports by Report Group"_s, u"  Old, disabled"_s, u"  Sales figures"_s, u"    Monthly"_s,
          u"  Someone else's"_s, u"  Stock"_s}},
        {"manager shows every group after Show 'PRIVATE's", true, {}, true, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Links are wiped before each case, so no case inherits links from an earlier one; groups
        // and reports stay in place across cases.
        TableCursor links(data.ownSession, InternalTables::groupLink());
        links.open();
        while (!links.isEmpty())
            links.remove();
        for (const auto &[group, disabled] : c.links)
            addLink(u"Sales"_s, group, disabled);
        session.rights.manageReports = c.manage;
        makeTree();
        if (c.togglePrivate)
            tree->command(TreeCommand::TogglePrivate);
        EXPECT_EQ(outline(), c.outline);
    }
}

// --- the pop-up menu by rights

TEST_F(ReportTreeTest, PopupMenuByRightsAndSelection)
{
    addGroup(u"prv7"_s, u"Own"_s);
    addGroup(u"SALES"_s, u"Sales"_s);
    addLink(u"Sales"_s, u"SALES"_s);
    const int own = addReport(u"Own report"_s, u"prv7"_s);
    const int shared = addReport(u"Shared"_s, u"SALES"_s);
    const int disabled = addReport(u"Retired"_s, u"SALES"_s, u"<empty>"_s, true);

    // Visible / enabled of: Run Report, the separator below it, Activate, Suspend, Edit Report,
    // Delete Report, Prepare Report, View Report Setup, Show 'PRIVATE's.
    const QStringList names{u"RunReport"_s, u"RunSeparator"_s, u"Activate"_s, u"Suspend"_s, u"EditReport"_s,
                            u"DeleteReport"_s, u"PrepareReport"_s, u"ViewReportSetup"_s, u"ShowPrivates"_s};
    struct Case
    {
        const char *name;
        bool run, manage;
        int select; // report number, 0 the root
        const char *visible, *enabled; // one character per name above ('-': a separator is neither)
    };
    const Case cases[] = {
        {"user runs a shared report", true, false, shared, "110000000", "1-0000000"},
        {"user on a disabled report", true, false, disabled, "110000000", "0-0000000"},
        {"user on the root", true, false, 0, "110000000", "0-0000000"},
        {"user on an own private report", true, false, own, "111111000", "1-1111000"},
        {"user without Run Reports", false, false, shared, "000000000", "0-0000000"},
        {"user without Run Reports on own report", false, false, own, "001111000", "0-1111000"},
        {"manager on a report", true, true, shared, "111111111", "1-0110111"},
        {"manager on a disabled report", true, true, disabled, "111111111", "0-1011001"},
        {"manager without Run Reports", false, true, shared, "001111111", "0-0110111"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session.rights.runReports = c.run;
        session.rights.manageReports = c.manage;
        makeTree();
        // The manager's private groups are hidden at first, so Show 'PRIVATE's is toggled to make
        // the own report selectable.
        if (c.manage)
            tree->command(TreeCommand::TogglePrivate);
        if (c.select)
            selectReport(c.select);
        else
            tree->select(tree->rootIndex());
        tree->preparePopup();
        const QVector<TreeMenuItem> &menu = tree->menuItems();
        // The separator after Run Report has no name of its own, so it is taken by position; an
        // unknown name records a failure and yields a default item.
        auto find = [&](const QString &name) -> const TreeMenuItem & {
            if (name == u"RunSeparator"_s)
                return menu[1];
            for (const TreeMenuItem &i : menu)
                if (i.name == name)
                    return i;
            static TreeMenuItem none;
            ADD_FAILURE() << name.toStdString();
            return none;
        };
        QString visible, enabled;
        for (const QString &name : names) {
            visible += find(name).visible ? u'1' : u'0';
            enabled += name == u"RunSeparator"_s ? u'-' : find(name).enabled ? u'1' : u'0';
        }
        EXPECT_EQ(visible, QString::fromLatin1(c.visible));
        if (QString::fromLatin1(c.enabled) != enabled)
            ADD_FAILURE() << "enabled " << enabled.toStdString() << " expected " << c.enabled;
        // Indexes 4 and 7 are the separators around Activate and Suspend.
        if (c.manage || c.select == own) {
            // The separators around the user's own items are shown with them.
            EXPECT_TRUE(menu[4].visible);
            EXPECT_TRUE(menu[7].visible);
        }
    }
}

TEST_F(ReportTreeTest, UserChangesOwnPrivateReportThroughTheMenu)
{
    addGroup(u"prv7"_s, u"Own"_s);
    const int own = addReport(u"Own report"_s, u"prv7"_s);
    makeTree();
    selectReport(own);
    // Suspending sets the report's disabled state, which shows as the suspended-item icon.
    tree->command(TreeCommand::Suspend);
    EXPECT_EQ(tree->nodeImage(tree->selected()), TreportViewTree::reportIcons.suspendedItem);
    tree->setReportWindow([](ReportDialogRules &rules) {
        ReportDialogInput input;
        input.name = u"Renamed"_s;
        input.reportFile = u"<empty>"_s;
        input.disabled = true;
        return rules.okClick(input).isEmpty();
    });
    tree->command(TreeCommand::EditItem);
    EXPECT_EQ(tree->nodeText(tree->selected()), u"Renamed"_s);
}

// --- preparing, initializing and viewing

TEST_F(ReportTreeTest, InitializeOnlyOnAMissingFileIsAReportErrorWithoutALog)
{
    addGroup(u"prv7"_s, u"Own"_s);
    const QString missing = scratchDir() + u"/nowhere/gone.rpt"_s;
    const int number = addReport(u"Gone"_s, u"prv7"_s, missing);
    session.rights.manageReports = true; // Initialize Only is offered to managers
    makeTree();
    tree->command(TreeCommand::TogglePrivate);
    selectReport(number);
    // The file does not exist, so the command stops at the error prompt before any log is made,
    // and the prepare result says the report cannot be used.
    tree->command(TreeCommand::InitializeItem);
    ASSERT_EQ(prompts.asked().size(), 1);
    const PromptRequest &box = prompts.asked().first();
    EXPECT_EQ(box.caption, u"Report Error"_s);
    EXPECT_EQ(box.text, u"The report file:\n"_s + missing + u"\nCould not be found/opened"_s);
    EXPECT_EQ(box.buttons, PromptButtons::Ok);
    EXPECT_TRUE(logs.isEmpty());
    EXPECT_EQ(tree->lastPrepareResult(), catalogue::PrepareResult::NotUsable);
}

TEST_F(ReportTreeTest, InitializeThenRunAfterTheFileChangedThenViewTheSetup)
{
    addGroup(u"SALES"_s, u"Sales"_s);
    const QString file = copyReport(u"customer-list.rpt"_s);
    const int number = addReport(u"Customers"_s, u"SALES"_s, file);
    session.rights.manageReports = true;
    makeTree();
    selectReport(number);

    // Never initialized: the stored setup is empty.
    tree->command(TreeCommand::ViewItemSetup);
    ASSERT_EQ(logs.size(), 1);
    {
        const MadeLog &view = *logs.first();
        EXPECT_EQ(view.settings.positionName, u"iniProcessing"_s);
        EXPECT_EQ(view.settings.saveFileName, u"Setup.log"_s);
        EXPECT_EQ(view.settings.title, u"Stored Setup For 'Customers'"_s);
        EXPECT_EQ(view.settings.helpTopic, 82613);
        EXPECT_EQ(view.model.text(), u"< Empty - initialize first >"_s);
        ASSERT_EQ(view.model.lines().size(), 1);
        EXPECT_TRUE(view.model.lines().first().bold);
        EXPECT_EQ(view.model.lines().first().colour, QColor(Qt::black));
        EXPECT_EQ(view.model.baseSize(), 10);
        EXPECT_EQ(view.modalShows, 1);
    }

    // Initialize Only: the outcome offers the log; Yes shows it.
    prompts.addAnswer(PromptAnswer::Yes, u"View Log File?"_s);
    tree->command(TreeCommand::InitializeItem);
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().caption, u"Successful Initialization"_s);
    EXPECT_EQ(prompts.asked().first().text, u"Successfully initialised\nView Log File?"_s);
    EXPECT_EQ(prompts.asked().first().buttons, PromptButtons::YesNo);
    ASSERT_EQ(logs.size(), 2);
    EXPECT_TRUE(logs.last()->model.text().contains(u"Finished - no errors"_s));
    EXPECT_EQ(logs.last()->modalShows, 1);
    EXPECT_EQ(rowState(number), catalogue::RowState::Current);

    // The setup now shows what initialization stored.
    tree->command(TreeCommand::ViewItemSetup);
    ASSERT_EQ(logs.size(), 3);
    EXPECT_NE(logs.last()->model.text(), catalogue::emptySetupText());
    EXPECT_NE(logs.last()->model.text(), catalogue::damagedSetupText());

    // The file changes: Run Report refuses it.
    touchLater(file);
    // Cleared so that asked() holds only the prompt of this run.
    prompts.clear();
    tree->command(TreeCommand::RunItem);
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().caption, u"Report Error"_s);
    EXPECT_EQ(prompts.asked().first().text, u"Record out of date (report has changed?)\n\nInitialize"_s);
    EXPECT_EQ(prompts.asked().first().buttons, PromptButtons::Ok);
    // A modification time later than the stored one makes the row OutOfDate, and Run Report
    // refuses it until the report is initialized again.
    EXPECT_EQ(rowState(number), catalogue::RowState::OutOfDate);
}

TEST_F(ReportTreeTest, DoubleClickRunsOnlyWhatRunReportAllows)
{
    addGroup(u"prv7"_s, u"Own"_s);
    const QString missing = scratchDir() + u"/gone.rpt"_s;
    // The file is missing on purpose: a double click that really starts a run ends in the Report
    // Error prompt, which is how each case detects that a run began.
    const int active = addReport(u"Active"_s, u"prv7"_s, missing);
    const int retired = addReport(u"Retired"_s, u"prv7"_s, missing, true);
    struct Case { const char *name; bool run; int report; bool prompted; };
    const Case cases[] = {
        {"runnable report", true, active, true},
        {"disabled report", true, retired, false},
        {"no right to run", false, active, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        session.rights.runReports = c.run;
        makeTree();
        selectReport(c.report);
        tree->doubleClick(tree->selected());
        EXPECT_EQ(prompts.asked().size(), c.prompted ? 1 : 0);
        if (c.prompted) {
            EXPECT_EQ(prompts.asked().first().caption, u"Report Error"_s);
        }
    }
}

// --- adding and editing through the report dialog

TEST_F(ReportTreeTest, AddReportPutsTheNewNodeInSortedPlaceWithTheFilterOffMeanwhile)
{
    addGroup(u"SALES"_s, u"Sales"_s);
    addGroup(u"STOCK"_s, u"Stock"_s);
    addReport(u"Alpha"_s, u"SALES"_s);
    addReport(u"Gamma"_s, u"SALES"_s);
    session.rights.manageReports = true;
    makeTree();

    struct Case { const char *name; bool ok; QStringList outline; };
    const Case cases[] = {
        {"cancel adds nothing", false,
         {u"Reports by Report Group"_s, u"  Sales"_s, u"    Alpha"_s, u"    Gamma"_s, u"  Stock"_s}},
        {"ok adds in sorted place", true,
         {u"Reports by Report Group"_s, u"  Sales"_s, u"    Alpha"_s, u"    Beta"_s, u"    Gamma"_s, u"  Stock"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Selecting a group filters ReportTbl to it. Adding a report must lift that filter while
        // the dialog runs and restore the same filter afterwards, for both cancel and ok.
        tree->select(tree->groupIndex(u"SALES"_s)); // the report cursor follows the group
        const QString filter = rpt->ReportTbl.filter();
        ASSERT_TRUE(rpt->ReportTbl.isFiltered());
        ASSERT_FALSE(filter.isEmpty());
        dialogSawFilter = true;
        if (c.ok)
            tree->setReportWindow(dialogAnswering(u"Beta"_s, u"<empty>"_s));
        else
            tree->setReportWindow([this](ReportDialogRules &) { dialogSawFilter = rpt->ReportTbl.isFiltered(); return false; });
        tree->command(TreeCommand::AddItem);
        EXPECT_FALSE(dialogSawFilter);
        EXPECT_TRUE(rpt->ReportTbl.isFiltered());
        EXPECT_EQ(rpt->ReportTbl.filter(), filter);
        EXPECT_EQ(outline(), c.outline);
    }
}

TEST_F(ReportTreeTest, GroupsAreAddedAndEditedThroughTheReportGroupWindow)
{
    session.rights.manageReports = true;
    addGroup(u"B"_s, u"Beta"_s);
    makeTree();
    ReportGroupInput typed;
    QString refusal;
    tree->setGroupWindow([&](ReportGroupRules &rules) {
        refusal = rules.okClick(typed);
        return refusal.isEmpty();
    });

    // A new group takes its sorted place; a name taken already is refused.
    tree->select(tree->rootIndex());
    // The key "  A " is stored trimmed, since groupIndex("A") finds the group afterwards.
    typed = {u"  A "_s, u"Alpha"_s, false};
    tree->command(TreeCommand::AddGroup);
    EXPECT_EQ(refusal, QString());
    typed = {u"B"_s, u"Another"_s, false};
    tree->command(TreeCommand::AddGroup);
    EXPECT_EQ(refusal, u"The group 'B' already exists"_s);
    EXPECT_EQ(outline(), (QStringList{u"Reports by Report Group"_s, u"  Alpha"_s, u"  Beta"_s}));

    // Editing keeps the name, renames and re-sorts, and refuses another group's description.
    tree->select(tree->groupIndex(u"A"_s));
    // When editing, the typed key is ignored: the group stays A and only its description and
    // disabled flag change.
    typed = {u"ignored"_s, u"Beta"_s, false};
    tree->command(TreeCommand::EditGroup);
    EXPECT_EQ(refusal, u"Some other group has the same description"_s);
    // Disabled true gives the group the suspended-group icon, and the rename to Zeta moves it
    // after Beta.
    typed = {u"ignored"_s, u"Zeta"_s, true};
    tree->command(TreeCommand::EditGroup);
    EXPECT_EQ(refusal, QString());
    EXPECT_EQ(outline(), (QStringList{u"Reports by Report Group"_s, u"  Beta"_s, u"  Zeta"_s}));
    EXPECT_EQ(tree->nodeImage(tree->groupIndex(u"A"_s)), TreportViewTree::reportIcons.suspendedGroup);
    TableCursor groups(data.ownSession, InternalTables::reportGroup());
    groups.open();
    ASSERT_TRUE(groups.locate(u"Report Group"_s, u"A"_s));
    EXPECT_EQ(groups[u"Description"_s].asString(), u"Zeta"_s);
    EXPECT_TRUE(groups[u"Disabled"_s].asBoolean());
}

// --- two sessions, drag and drop

TEST_F(ReportTreeTest, RefreshShowsWhatAnotherSessionAddedAndDeleted)
{
    addGroup(u"B"_s, u"Bravo"_s);
    const int doomed = addReport(u"Doomed"_s, u"B"_s);
    session.rights.manageReports = true;
    makeTree();

    // A second session on the same store; its changes appear in the tree only after Refresh.
    TBaseData other;
    other.openSession();
    TableCursor groups(other.ownSession, InternalTables::reportGroup());
    TableCursor reports(other.ownSession, InternalTables::report());
    groups.open();
    reports.open();
    groups.insert();
    groups[u"Report Group"_s].setString(u"A"_s);
    groups[u"Description"_s].setString(u"Alpha"_s);
    groups.post();
    reports.insert();
    reports[u"Description"_s].setString(u"Apples"_s);
    reports[u"Report Group"_s].setString(u"B"_s);
    reports.post();
    ASSERT_TRUE(reports.locate(u"Validation #"_s, doomed));
    reports.remove();

    EXPECT_EQ(outline(), (QStringList{u"Reports by Report Group"_s, u"  Bravo"_s, u"    Doomed"_s}));
    tree->command(TreeCommand::Refresh);
    EXPECT_EQ(outline(), (QStringList{u"Reports by Report Group"_s, u"  Alpha"_s, u"  Bravo"_s, u"    Apples"_s}));
}

TEST_F(ReportTreeTest, DraggingAReportMovesItToTheOtherGroup)
{
    addGroup(u"A"_s, u"Alpha"_s);
    addGroup(u"B"_s, u"Bravo"_s);
    const int moved = addReport(u"Moved"_s, u"A"_s);
    addReport(u"Zulu"_s, u"B"_s);
    struct Case { const char *name; bool manage; bool moves; };
    for (const Case c : {Case{"user may not drag", false, false}, Case{"manager drags", true, true}}) {
        SCOPED_TRACE(c.name);
        session.rights.manageReports = c.manage;
        // A non-manager needs links to see A and B at all; startDrag then refuses, and the row
        // keeps group A.
        if (!c.manage)
            for (const char *g : {"A", "B"})
                addLink(u"Sales"_s, QString::fromLatin1(g));
        makeTree();
        const QModelIndex node = tree->itemIndex(u"A"_s, QString::number(moved));
        ASSERT_TRUE(node.isValid());
        const bool started = tree->startDrag(node, false);
        EXPECT_EQ(started, c.moves);
        if (started) {
            EXPECT_TRUE(tree->drop(tree->groupIndex(u"B"_s)));
        }
        TableCursor reports(data.ownSession, InternalTables::report());
        reports.open();
        ASSERT_TRUE(reports.locate(u"Validation #"_s, moved));
        EXPECT_EQ(reports[u"Report Group"_s].asString(), c.moves ? u"B"_s : u"A"_s);
        if (c.moves) {
            EXPECT_EQ(outline(), (QStringList{u"Reports by Report Group"_s, u"  Alpha"_s, u"  Bravo"_s, u"    Moved"_s,
                                              u"    Zulu"_s}));
        }
    }
}

// --- every sample report from the tree

TEST_F(ReportTreeTest, EverySampleReportInitializesFromTheTree)
{
    addGroup(u"SAMPLES"_s, u"Samples"_s);
    session.rights.manageReports = true;
    makeTree();
    // The files are listed sorted by name, so the reports are added and initialized in a fixed
    // order.
    const QStringList files = QDir(samples + u"/reports"_s).entryList({u"*.rpt"_s}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    QList<std::pair<QString, int>> added;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = copyReport(name);
        tree->select(tree->groupIndex(u"SAMPLES"_s));
        // The node text is the complete base name: "customer-list.rpt" is added as
        // "customer-list".
        tree->setReportWindow(dialogAnswering(QFileInfo(name).completeBaseName(), path));
        tree->command(TreeCommand::AddItem);
        const QModelIndex group = tree->groupIndex(u"SAMPLES"_s);
        QModelIndex node;
        for (int i = 0; i < tree->rowCount(group); ++i)
            if (tree->nodeText(tree->index(i, 0, group)) == QFileInfo(name).completeBaseName())
                node = tree->index(i, 0, group);
        ASSERT_TRUE(node.isValid());
        tree->select(node);
        const int number = tree->nodeKey(node).toInt();
        // A report that has just been added has never been initialized, so it reads NotCurrent.
        EXPECT_EQ(rowState(number), catalogue::RowState::NotCurrent);

        prompts.clear();
        // Answering No means the log is made but never shown modally, so modalShows stays 0.
        prompts.addAnswer(PromptAnswer::No, u"View Log File?"_s);
        logs.clear();
        tree->command(TreeCommand::InitializeItem);
        ASSERT_EQ(prompts.asked().size(), 1);
        EXPECT_EQ(prompts.asked().first().text, u"Successfully initialised\nView Log File?"_s);
        ASSERT_EQ(logs.size(), 1);
        const QString log = logs.first()->model.text();
        EXPECT_TRUE(log.contains(u"Finished - no errors"_s)) << log.toStdString();
        EXPECT_FALSE(log.contains(u"Error: "_s)) << log.toStdString();
        EXPECT_EQ(logs.first()->modalShows, 0);
        EXPECT_EQ(rowState(number), catalogue::RowState::Current);
        added.append({path, number});
    }
    // One file rewritten afterwards: only that report is out of date.
    touchLater(added.first().first);
    for (const auto &[path, number] : added)
        EXPECT_EQ(rowState(number), path == added.first().first ? catalogue::RowState::OutOfDate
                                                               : catalogue::RowState::Current);
}

// --- the Report Centre

class RecordingHost : public MainFormHost
{
public:
    explicit RecordingHost(SessionContext &s) : m_session(s) {}
    const SessionContext &session() const override { return m_session; }
    bool dockCentre(Centre, QWidget *) override { return false; }
    void centreDockChanged(Centre, int) override {}
    void centreClosed(Centre centre) override { closed << centre; }
    bool isClosing() const override { return false; }
    void refreshRunList() override {}
    QTreeWidgetItem *findRunNode(QWidget *) const override { return nullptr; }
    QList<Centre> closed;

private:
    SessionContext &m_session;
};

TEST_F(ReportTreeTest, ReportCentreShowsTheTreeWithMenuAAndTellsTheMainWindowItClosed)
{
    addGroup(u"prv7"_s, u"Own"_s);
    addReport(u"Own report"_s, u"prv7"_s);
    RecordingHost host(session);
    const auto factory = reportCentreFactory(session, data.ownSession, *registry);
    QPointer<QWidget> made = factory(host);
    auto *centre = qobject_cast<TReportCentreF *>(made.data());
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->windowTitle(), u"Report Centre"_s);
    EXPECT_TRUE(centre->closeQuery());
    TreeViewWidget *view = centre->reportTreeView();
    EXPECT_EQ(view->objectName(), u"rReportTree"_s);
    EXPECT_EQ(view->model(), centre->reportTree());
    QStringList top;
    for (QAction *a : view->popupMenu()->actions())
        if (!a->isSeparator())
            top << a->text();
    EXPECT_EQ(top.first(), u"Run Report"_s);
    ASSERT_TRUE(view->action(TreeCommand::Refresh));
    EXPECT_EQ(view->action(TreeCommand::Refresh)->shortcut(), QKeySequence(u"Ctrl+R"_s));
    // One row under the root: prv7 is the only group added.
    EXPECT_EQ(centre->reportTree()->rowCount(centre->reportTree()->rootIndex()), 1);

    centre->mainClosing();
    // mainClosing stores the window placement, so a Width entry exists afterwards.
    EXPECT_TRUE(centre->placement().readInteger(u"Width"_s).has_value());
    centre->close();
    EXPECT_EQ(host.closed, QList<Centre>{Centre::ReportCentre});
    // Delivering posted DeferredDelete events lets a deleteLater issued on close take effect,
    // which the QPointer then shows as null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(made.isNull());
}

} // namespace
} // namespace qv::test
