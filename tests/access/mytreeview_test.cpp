// The administration tree model over real tables, driven without a screen.
#include "treefixture.h"

#include "access/confirmdelete.h"
#include "store/sqldialect.h"
#include "store/storeerror.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QSignalSpy>

using namespace qv;
using namespace qv::test;

namespace {

using namespace TreeCommand;

// Fixture with helpers shared by the tests below. Each test inserts its own rows through the
// fixture's cursors (groups, reports, links, accessGroups, users), then builds a tree over them.
// Refusals and confirmations are read back from the fixture's prompt recorder, and answers are
// queued in it beforehand.
class TreeTest : public TreeFixture
{
protected:
    //! A small catalogue: groups with odd names and texts, reports active and disabled.
    void fillCatalogue()
    {
        // The group keys are picked to test the display and the sort. "prv7" shows in the outline
        // as PRIVATE while its key stays "prv7". "O'Q*" holds a quote and an asterisk. "EMPTY" has
        // no reports, so its node appears only when empty groups are shown.
        addGroup(QStringLiteral("SALES"), QStringLiteral("sales"));
        addGroup(QStringLiteral("ACC"), QStringLiteral("Accounts"));
        addGroup(QStringLiteral("EMPTY"), QStringLiteral("Zzz empty"));
        addGroup(QStringLiteral("prv7"), QStringLiteral("Mine"));
        addGroup(QStringLiteral("O'Q*"), QStringLiteral("Quotes"), true);
        // Four reports in one group test the sort by character code. 'B' (66) comes before 'a'
        // (97), and "a" comes before "ab", so the expected order is B, a, ab, b.
        addReport(QStringLiteral("b"), QStringLiteral("SALES"));
        addReport(QStringLiteral("B"), QStringLiteral("SALES"));
        addReport(QStringLiteral("ab"), QStringLiteral("SALES"), true);
        addReport(QStringLiteral("a"), QStringLiteral("SALES"));
        // The first letter of this description has a code above 'z', so it sorts after "zeta" and
        // "Ledger" in the Accounts group.
        addReport(QStringLiteral("\u00e9t\u00e9"), QStringLiteral("ACC"));
        // "zeta" gets no stored Disabled value at all, as opposed to a stored false.
        addReport(QStringLiteral("zeta"), QStringLiteral("ACC"), std::nullopt);
        addReport(QStringLiteral("Ledger"), QStringLiteral("ACC"));
        addReport(QStringLiteral("private one"), QStringLiteral("prv7"));
        addReport(QStringLiteral("quoted"), QStringLiteral("O'Q*"));
        // The outline expected below has no node for this group key and no line for "stray".
        addReport(QStringLiteral("stray"), QStringLiteral("GONE")); // a group that is not in the table
    }

    // Builds a report tree over the fixture's cursors with the full report menu. The showEmpty
    // option and the menu items are set before build() runs. showEmpty decides whether groups
    // without reports get a node.
    std::unique_ptr<ReportTestTree> reportTree(bool showEmpty = true)
    {
        auto tree = std::make_unique<ReportTestTree>(context, groups, reports, links);
        tree->config().showEmptyGroups = showEmpty;
        tree->setMenuItems(reportMenu());
        tree->build();
        return tree;
    }

    // Finds a child of the group node by its displayed text, scanning the rows in order. The first
    // match is returned; when no row matches, the result is an invalid index.
    QModelIndex item(const myTTreeView &tree, const QString &groupKey, const QString &text)
    {
        const QModelIndex g = tree.groupIndex(groupKey);
        for (int i = 0; i < tree.rowCount(g); ++i)
            if (tree.nodeText(tree.index(i, 0, g)) == text)
                return tree.index(i, 0, g);
        return {};
    }

    // Collects the names of the enabled menu entries in menu order, skipping separators. The popup
    // tests compare these lists with what they expect.
    QStringList enabled(const myTTreeView &tree)
    {
        QStringList names;
        for (const TreeMenuItem &i : tree.menuItems())
            if (!i.separator && i.enabled)
                names << i.name;
        return names;
    }
    // Works like enabled(), but collects the visible entries; a non-editable tree is checked with
    // it.
    QStringList visible(const myTTreeView &tree)
    {
        QStringList names;
        for (const TreeMenuItem &i : tree.menuItems())
            if (!i.separator && i.visible)
                names << i.name;
        return names;
    }

    // Reads the stored Disabled flag of the report with this number. It returns with the report
    // cursor unfiltered and standing on that row, and it records a test failure when the row is
    // missing.
    bool storedDisabled(int report)
    {
        // The filter is dropped first, so that a row hidden by a filter the tree left behind can
        // still be located.
        reports.setFiltered(false);
        EXPECT_TRUE(reports.locate(QStringLiteral("Validation #"), report));
        return reports[QStringLiteral("Disabled")].asBoolean();
    }
};

} // namespace

// --- building ---

TEST_F(TreeTest, BuildListsGroupsAndItemsSortedByTheirCharacterCodes)
{
    fillCatalogue();
    struct Case
    {
        bool showEmpty;
        QStringList lines;
    };
    // The two outlines differ only in the "Zzz empty" line. Groups sort by their displayed text
    // using character codes: Accounts (A=65), PRIVATE (P=80), Quotes (Q=81), Zzz empty (Z=90),
    // then sales (s=115). The lowercase group therefore comes last.
    const Case cases[] = {
        {true,
         {"Reports by Report Group", "  Accounts", "    Ledger", "    zeta", "    \u00e9t\u00e9", "  PRIVATE", "    private one",
          "  Quotes", "    quoted", "  Zzz empty", "  sales", "    B", "    a", "    ab", "    b"}},
        {false,
         {"Reports by Report Group", "  Accounts", "    Ledger", "    zeta", "    \u00e9t\u00e9", "  PRIVATE", "    private one",
          "  Quotes", "    quoted", "  sales", "    B", "    a", "    ab", "    b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.showEmpty);
        auto tree = reportTree(c.showEmpty);
        EXPECT_EQ(outline(*tree), c.lines);
        // Keys: group names and item numbers; the root is expanded and selected.
        EXPECT_EQ(tree->nodeKey(tree->index(1, 0, tree->rootIndex())), QStringLiteral("prv7"));
        // After a build, the root is expanded while the groups stay collapsed.
        EXPECT_TRUE(tree->isExpanded(tree->rootIndex()));
        EXPECT_FALSE(tree->isExpanded(tree->groupIndex(QStringLiteral("SALES"))));
        EXPECT_EQ(tree->selected(), tree->rootIndex());
        // The cursors are left unfiltered.
        EXPECT_FALSE(groups.isFiltered());
        EXPECT_FALSE(reports.isFiltered());
    }
}

TEST_F(TreeTest, TextsCompareByUnsignedCodesCaseFirstAndPrefixFirst)
{
    struct Case
    {
        const char *a;
        const char *b;
        bool less;
    };
    // Each pair is compared by unsigned code: 'B' (66) before 'a' (97), a prefix before its longer
    // text, 'Z' (90) before '_' (95), and U+00FF before U+0100. The last pair orders the same
    // either way: by UTF-16 unit, 0x4E2D is below the leading surrogate 0xD83D, and by code point
    // it is lower too.
    const Case cases[] = {
        {"B", "a", true},           {"a", "B", false},      {"ab", "abc", true},   {"abc", "ab", false},
        {"z", "\u00e9", true},      {"\u00e9", "z", false}, {"", "a", true},       {"a", "a", false},
        {"Z", "_", true},           {"\u00ff", "\u0100", true}, {"\u4e2d", "\U0001F600", true},
    };
    // QString::fromUtf8 turns the escapes in these narrow literals into the intended characters
    // before they are compared.
    for (const Case &c : cases)
        EXPECT_EQ(myTTreeView::textLess(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.less) << c.a << " < " << c.b;
}

TEST_F(TreeTest, IconsShowSuspensionOfGroupsAndItems)
{
    addGroup(QStringLiteral("ON"), QStringLiteral("on"), false);
    addGroup(QStringLiteral("OFF"), QStringLiteral("off"), true);
    // NONE and "unset" get no Disabled value at all. Both still show the suspended icon, so only a
    // stored false counts as active.
    addGroup(QStringLiteral("NONE"), QStringLiteral("none"), std::nullopt);
    addReport(QStringLiteral("active"), QStringLiteral("ON"), false);
    addReport(QStringLiteral("disabled"), QStringLiteral("ON"), true);
    addReport(QStringLiteral("unset"), QStringLiteral("ON"), std::nullopt);
    auto tree = reportTree();
    const TreeIcons icons;
    EXPECT_EQ(tree->nodeImage(tree->rootIndex()), icons.root);
    EXPECT_EQ(tree->nodeImage(tree->groupIndex(QStringLiteral("ON"))), icons.group);
    EXPECT_EQ(tree->nodeImage(tree->groupIndex(QStringLiteral("OFF"))), icons.suspendedGroup);
    EXPECT_EQ(tree->nodeImage(tree->groupIndex(QStringLiteral("NONE"))), icons.suspendedGroup);
    EXPECT_EQ(tree->nodeImage(item(*tree, QStringLiteral("ON"), QStringLiteral("active"))), icons.item);
    EXPECT_EQ(tree->nodeImage(item(*tree, QStringLiteral("ON"), QStringLiteral("disabled"))), icons.suspendedItem);
    EXPECT_EQ(tree->nodeImage(item(*tree, QStringLiteral("ON"), QStringLiteral("unset"))), icons.suspendedItem);
    // The icon numbers are pinned here, so any change to the TreeIcons defaults fails this test.
    EXPECT_EQ(icons, (TreeIcons{0, 4, 8, 2, 6}));
}

TEST_F(TreeTest, TheBulkBuildEqualsWalkingEachGroupWithTheCursor)
{
    // Many groups in scrambled order, items spread over them, some groups empty.
    for (int g = 0; g < 40; ++g)
        addGroup(QStringLiteral("G%1").arg((g * 17) % 40, 2, 10, QLatin1Char('0')), QStringLiteral("Group %1").arg((g * 7) % 40));
    // Reports go to group (i*13)%37, which only reaches G00..G36, so G37, G38 and G39 stay empty.
    // Names use (i*31)%300, which is a permutation, and every fifth report is disabled.
    for (int i = 0; i < 300; ++i)
        addReport(QStringLiteral("Report %1").arg((i * 31) % 300), QStringLiteral("G%1").arg((i * 13) % 37, 2, 10, QLatin1Char('0')),
                  i % 5 == 0);

    for (const bool showEmpty : {true, false}) {
        SCOPED_TRACE(showEmpty);
        auto tree = reportTree(showEmpty);
        // The same tree built the slow way: one filtered walk of the items per group.
        struct Line { QByteArray text; QStringList items; };
        QVector<Line> expected;
        // The reference is built the slow way: for each group, the reports are filtered to that
        // group and walked one by one.
        for (bool g = groups.findFirst(); g; g = groups.findNext()) {
            reports.setFilter(filterEquals(QStringLiteral("Report Group"), groups[QStringLiteral("Report Group")].asString()));
            reports.setFiltered(true);
            QVector<QByteArray> items;
            for (bool r = reports.findFirst(); r; r = reports.findNext())
                items << reports[QStringLiteral("Description")].asString().toUtf8();
            // Empty groups are left out only when showEmpty is false, the same as the tree's
            // option.
            if (items.isEmpty() && !showEmpty)
                continue;
            // These texts are ASCII, so the order of the UTF-8 bytes equals the tree's order by
            // code. The stable sort keeps equal descriptions in record order.
            std::stable_sort(items.begin(), items.end());
            QStringList texts;
            for (const QByteArray &t : items)
                texts << QStringLiteral("    ") + QString::fromUtf8(t);
            expected << Line{groups[QStringLiteral("Description")].asString().toUtf8(), texts};
        }
        // The reference walk's filter is dropped, so the comparison and the next build in the loop
        // start from an unfiltered report cursor.
        reports.setFiltered(false);
        // Groups are put in order of their description bytes; the outline's root line comes first.
        std::stable_sort(expected.begin(), expected.end(), [](const Line &a, const Line &b) { return a.text < b.text; });
        QStringList lines{QStringLiteral("Reports by Report Group")};
        for (const Line &l : expected)
            lines << QStringLiteral("  ") + QString::fromUtf8(l.text) << l.items;
        EXPECT_EQ(outline(*tree), lines);
    }
}

// --- commands ---

TEST_F(TreeTest, EveryCommandIsReachedThroughItsNumberWithOrWithoutTreeBits)
{
    fillCatalogue();
    auto tree = reportTree();
    struct Case
    {
        int command;
        const char *call;
    };
    const Case cases[] = {
        {AddItem, "addItem"},        {RunItem, "runItem"},   {InitializeItem, "initializeItem"},
        {SetItemOptions, "setItemOptions"}, {InitializeAndSetOptions, "initializeAndSetOptions"},
        {ViewItemSetup, "viewItemSetup"},
    };
    // The reports tree enables its own commands; here every item is enabled.
    tree->setMenuItems({});
    // A group is selected so that commands that need a node have one to act on.
    tree->select(tree->groupIndex(QStringLiteral("SALES")));
    // Tree bits 128, 256 and both together (384) are ORed into each command number. The same
    // single call must still result, so the command is taken from the low bits alone.
    for (int bits : {0, 128, 256, 384}) {
        for (const Case &c : cases) {
            tree->calls.clear();
            tree->command(c.command | bits);
            EXPECT_EQ(tree->calls, QStringList{QString::fromLatin1(c.call)}) << c.command << "+" << bits;
        }
    }
    // Numbers outside the table do nothing.
    tree->calls.clear();
    const QStringList before = outline(*tree);
    // This set includes a tree bit combined with a number that has no command (128|70). None of
    // these numbers may call anything or change the outline.
    for (int n : {0, 5, 7, 11, 19, 33, 63, 70, 127, 128 | 70})
        tree->command(n);
    EXPECT_TRUE(tree->calls.isEmpty());
    EXPECT_EQ(outline(*tree), before);
    // 128|66 is 194, and treeBitsOf keeps only the 128. commandOf strips 384 from 384|69 and
    // leaves 69.
    EXPECT_EQ(TreeCommand::treeBitsOf(128 | 66), 128);
    EXPECT_EQ(TreeCommand::treeBitsOf(256 | 66), 256);
    EXPECT_EQ(TreeCommand::commandOf(384 | 69), 69);
}

TEST_F(TreeTest, ShowAllHideAllAndTogglePrivate)
{
    fillCatalogue();
    auto tree = reportTree();
    // With tree bit 128 attached, ShowAll still expands every group under the root.
    tree->command(ShowAll | 128);
    for (int g = 0; g < tree->rowCount(tree->rootIndex()); ++g)
        EXPECT_TRUE(tree->isExpanded(tree->index(g, 0, tree->rootIndex())));
    const QModelIndex sales = tree->groupIndex(QStringLiteral("SALES"));
    // HideAll collapses every group except the selected one, which stays expanded, as the loop
    // below checks.
    tree->select(sales);
    tree->command(HideAll);
    for (int g = 0; g < tree->rowCount(tree->rootIndex()); ++g) {
        const QModelIndex group = tree->index(g, 0, tree->rootIndex());
        EXPECT_EQ(tree->isExpanded(group), group == sales) << tree->nodeText(group).toStdString();
    }
    EXPECT_TRUE(tree->isExpanded(tree->rootIndex())); // the selected node stays in sight

    // The reports tree offers the toggle; a disabled item is not run by its number.
    tree->command(TogglePrivate);
    EXPECT_FALSE(tree->config().showPrivate);
    // The entry is enabled by hand here. From then on the number reaches it, and tree bit 256 does
    // not get in the way.
    tree->menuItem(TogglePrivate)->enabled = true;
    tree->command(TogglePrivate | 256);
    EXPECT_TRUE(tree->config().showPrivate);
    // The menu entry's check mark follows showPrivate in both directions.
    EXPECT_TRUE(tree->menuItem(TogglePrivate)->checked);
    tree->command(TogglePrivate);
    EXPECT_FALSE(tree->config().showPrivate);
    EXPECT_FALSE(tree->menuItem(TogglePrivate)->checked);
}

TEST_F(TreeTest, ActivateAndSuspendWriteTheRowAndTheIcon)
{
    addGroup(QStringLiteral("SALES"), QStringLiteral("sales"));
    const int report = addReport(QStringLiteral("r"), QStringLiteral("SALES"));
    auto tree = reportTree();
    const QModelIndex group = tree->groupIndex(QStringLiteral("SALES"));
    const QModelIndex node = tree->itemIndex(QStringLiteral("SALES"), QString::number(report));
    // The dataChanged spy shows that the view is told when the icon changes after a write.
    QSignalSpy changed(tree.get(), &QAbstractItemModel::dataChanged);

    tree->select(node);
    tree->command(Suspend | 128);
    EXPECT_TRUE(storedDisabled(report));
    EXPECT_EQ(tree->nodeImage(node), TreeIcons().suspendedItem);
    EXPECT_FALSE(changed.isEmpty());
    // A second Suspend is sent here; Activate then restores both the stored flag and the item
    // icon.
    tree->command(Suspend); // already suspended: the menu does not offer it
    tree->command(Activate);
    EXPECT_FALSE(storedDisabled(report));
    EXPECT_EQ(tree->nodeImage(node), TreeIcons().item);

    // On a group node, the same commands write the group row's Disabled field and change the group
    // icon.
    tree->select(group);
    tree->command(Suspend);
    ASSERT_TRUE(groups.locate(QStringLiteral("Report Group"), QStringLiteral("SALES")));
    EXPECT_TRUE(groups[QStringLiteral("Disabled")].asBoolean());
    EXPECT_EQ(tree->nodeImage(group), TreeIcons().suspendedGroup);
    tree->command(Activate);
    ASSERT_TRUE(groups.locate(QStringLiteral("Report Group"), QStringLiteral("SALES")));
    EXPECT_FALSE(groups[QStringLiteral("Disabled")].asBoolean());

    // Not editable: nothing is written.
    tree->config().editable = false;
    // An empty menu otherwise lets every command through. The write is stopped here because the
    // tree is not editable.
    tree->setMenuItems({});
    tree->command(Suspend);
    ASSERT_TRUE(groups.locate(QStringLiteral("Report Group"), QStringLiteral("SALES")));
    EXPECT_FALSE(groups[QStringLiteral("Disabled")].asBoolean());
}

TEST_F(TreeTest, PopupEnablesWhatTheSelectedNodeAllows)
{
    addGroup(QStringLiteral("FULL"), QStringLiteral("full"));
    addGroup(QStringLiteral("EMPTY"), QStringLiteral("empty"));
    addGroup(QStringLiteral("OFF"), QStringLiteral("off"), true);
    const int active = addReport(QStringLiteral("active"), QStringLiteral("FULL"));
    const int disabled = addReport(QStringLiteral("disabled"), QStringLiteral("FULL"), true);
    auto tree = reportTree();
    // Show All, Hide All and Refresh are expected to be enabled on every kind of node.
    const QStringList always{"ShowAll", "HideAll", "Refresh"};
    struct Case
    {
        const char *name;
        QModelIndex node;
        QStringList on; //!< enabled besides Show All, Hide All and Refresh (the rest untouched stay enabled)
        QStringList off;
    };
    // A group with reports may not be deleted, and an active report may not be deleted until it is
    // suspended. Activate and Suspend are each offered only opposite to the node's current state.
    // On the root, only AddGroup is added.
    const Case cases[] = {
        {"root", tree->rootIndex(), {"AddGroup"},
         {"EditGroup", "DeleteGroup", "AddReport", "EditReport", "DeleteReport", "Activate", "Suspend"}},
        {"group with items", tree->groupIndex(QStringLiteral("FULL")), {"AddGroup", "EditGroup", "AddReport", "Suspend"},
         {"DeleteGroup", "EditReport", "DeleteReport", "Activate"}},
        {"empty group", tree->groupIndex(QStringLiteral("EMPTY")), {"AddGroup", "EditGroup", "AddReport", "DeleteGroup", "Suspend"},
         {"EditReport", "DeleteReport", "Activate"}},
        {"suspended group", tree->groupIndex(QStringLiteral("OFF")), {"AddGroup", "EditGroup", "AddReport", "DeleteGroup", "Activate"},
         {"EditReport", "DeleteReport", "Suspend"}},
        {"active item", tree->itemIndex(QStringLiteral("FULL"), QString::number(active)), {"EditReport", "Suspend"},
         {"AddGroup", "EditGroup", "DeleteGroup", "AddReport", "DeleteReport", "Activate"}},
        {"disabled item", tree->itemIndex(QStringLiteral("FULL"), QString::number(disabled)), {"EditReport", "DeleteReport", "Activate"},
         {"AddGroup", "EditGroup", "DeleteGroup", "AddReport", "Suspend"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.node.isValid());
        tree->select(c.node);
        // Start from everything off, so what preparePopup turns on is seen.
        QVector<TreeMenuItem> menu = reportMenu();
        for (TreeMenuItem &i : menu)
            i.enabled = false;
        tree->setMenuItems(menu);
        tree->preparePopup();
        const QStringList on = enabled(*tree);
        for (const QString &name : always + c.on)
            EXPECT_TRUE(on.contains(name)) << name.toStdString();
        for (const QString &name : c.off)
            EXPECT_FALSE(on.contains(name)) << name.toStdString();
    }
}

// A non-editable tree keeps only Run Report, Show All, Hide All and Refresh, whichever node is
// selected.
TEST_F(TreeTest, NotEditableHidesEverythingFromActivateUpToRefresh)
{
    addGroup(QStringLiteral("FULL"), QStringLiteral("full"));
    const int disabled = addReport(QStringLiteral("disabled"), QStringLiteral("FULL"), true);
    auto tree = reportTree();
    tree->config().editable = false;
    for (const QModelIndex &node : {tree->rootIndex(), tree->groupIndex(QStringLiteral("FULL")),
                                    tree->itemIndex(QStringLiteral("FULL"), QString::number(disabled))}) {
        tree->setMenuItems(reportMenu());
        tree->select(node);
        tree->preparePopup();
        // Both visible and enabled come down to the same four entries, in menu order.
        EXPECT_EQ(visible(*tree), (QStringList{"RunReport", "ShowAll", "HideAll", "Refresh"}));
        EXPECT_EQ(enabled(*tree), (QStringList{"RunReport", "ShowAll", "HideAll", "Refresh"}));
        // Not offered, so not done by number either.
        prompts.addAnswer(PromptAnswer::Yes);
        tree->command(DeleteItem);
        tree->command(DeleteGroup);
        tree->command(Suspend);
        EXPECT_TRUE(prompts.asked().isEmpty());
        // The disabled report, which could otherwise be deleted, is still stored.
        EXPECT_TRUE(reports.locate(QStringLiteral("Validation #"), disabled));
        prompts.clear();
    }
}

// --- deleting ---

TEST_F(TreeTest, AGroupThatIsNamedAnywhereCannotBeDeletedByAnyPath)
{
    addGroup(QStringLiteral("ITEMS"), QStringLiteral("has items"));
    addGroup(QStringLiteral("LINKED"), QStringLiteral("has links"));
    addGroup(QStringLiteral("FREE"), QStringLiteral("free"));
    addReport(QStringLiteral("r"), QStringLiteral("ITEMS"));
    // LINKED has an access link only and no reports; either kind of row must block the delete.
    addLink(QStringLiteral("Admin"), QStringLiteral("LINKED"));
    // The cursors' own filters would hide the rows; the check looks past them and puts them back.
    reports.setFilter(QStringLiteral("[Report Group] = 'nothing'"));
    links.setFilter(QStringLiteral("[Report Group] = 'nothing'"));
    auto tree = reportTree();

    // This refusal text names reports and access links. The access tree's version below names
    // users and report links instead.
    const QString refusal = QStringLiteral("Sorry, group must not have any\nreports or access links belonging to it.");
    struct Case
    {
        const char *key;
        bool withMenu;
        bool goes;
    };
    // Each group in use is tried with the full menu and with an empty one. Only FREE is deleted.
    const Case cases[] = {{"ITEMS", true, false}, {"ITEMS", false, false}, {"LINKED", true, false},
                          {"LINKED", false, false}, {"FREE", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.withMenu ? " menu" : " no menu"));
        prompts.clear();
        // The Yes answer is tied to the confirmation text. A refused group never reaches the
        // confirmation, so the answer goes unused for it.
        prompts.addAnswer(PromptAnswer::Yes, QStringLiteral("Delete this item?"));
        tree->setMenuItems(c.withMenu ? reportMenu() : QVector<TreeMenuItem>());
        tree->select(tree->groupIndex(QString::fromLatin1(c.key)));
        // The filters are set again at the start of each round, so every case begins with the rows
        // hidden.
        reports.setFilter(QStringLiteral("[Report Group] = 'nothing'"));
        reports.setFiltered(true);
        links.setFiltered(true);
        tree->command(DeleteGroup);
        // Groups are unfiltered here, so locate finds the row whatever filter the tree left
        // behind.
        groups.setFiltered(false);
        EXPECT_EQ(groups.locate(QStringLiteral("Report Group"), QString::fromLatin1(c.key)), !c.goes);
        EXPECT_EQ(tree->groupIndex(QString::fromLatin1(c.key)).isValid(), !c.goes);
        // Only the LINKED cases check the refusal prompt's text and caption.
        if (!c.goes && QString::fromLatin1(c.key) == QStringLiteral("LINKED")) {
            ASSERT_EQ(prompts.asked().size(), 1);
            EXPECT_EQ(prompts.asked()[0].text, refusal);
            EXPECT_EQ(prompts.asked()[0].caption, QStringLiteral("Cannot Delete Group"));
        }
        if (c.goes) {
            ASSERT_EQ(prompts.asked().size(), 1);
            // The confirmation shows the group's description, not its key.
            EXPECT_EQ(prompts.asked()[0].fields, (QList<QPair<QString, QString>>{{"Type", "Report Group"}, {"Item", "free"}}));
            // After the delete, the root is selected.
            EXPECT_EQ(tree->selected(), tree->rootIndex());
        } else {
            // A refused delete leaves the report cursor filtered, with the same filter text as
            // before.
            EXPECT_TRUE(reports.isFiltered());
            EXPECT_EQ(reports.filter(), QStringLiteral("[Report Group] = 'nothing'"));
        }
        EXPECT_TRUE(links.isFiltered());
    }
}

TEST_F(TreeTest, AccessGroupsWithUsersGiveTheirOwnRefusal)
{
    addAccessGroup(QStringLiteral("Admin"), QStringLiteral("Administrators"));
    addAccessGroup(QStringLiteral("Idle"), QStringLiteral("Idle"));
    addUser(QStringLiteral("me"), QStringLiteral("Me Myself"), QStringLiteral("Admin"));
    UserTestTree tree(context, accessGroups, users, links);
    tree.build();
    tree.select(tree.groupIndex(QStringLiteral("Admin")));
    tree.command(DeleteGroup);
    ASSERT_EQ(prompts.asked().size(), 1);
    // A group with a user gets the access tree's own refusal, and the confirmation is never
    // reached.
    EXPECT_EQ(prompts.asked()[0].text, QStringLiteral("Sorry, group must not have any\nusers or report links belonging to it."));
    // Answering No keeps the free group.
    prompts.clear();
    // No is queued for the free group, so it keeps both its node and its row.
    prompts.addAnswer(PromptAnswer::No);
    tree.select(tree.groupIndex(QStringLiteral("Idle")));
    tree.command(DeleteGroup);
    ASSERT_EQ(prompts.asked().size(), 1);
    // The first confirmation field's value names the access tree's kind of group.
    EXPECT_EQ(prompts.asked()[0].fields[0].second, QStringLiteral("Access Group"));
    EXPECT_TRUE(tree.groupIndex(QStringLiteral("Idle")).isValid());
    EXPECT_TRUE(accessGroups.locate(QStringLiteral("Access Group"), QStringLiteral("Idle")));
}

TEST_F(TreeTest, AnActiveItemCannotBeDeletedUntilSuspended)
{
    addGroup(QStringLiteral("G"), QStringLiteral("g"));
    const int report = addReport(QStringLiteral("r"), QStringLiteral("G"));
    auto tree = reportTree();
    const QString key = QString::number(report);
    // Whether or not the menu is empty, DeleteItem on an active report neither asks nor deletes,
    // although a Yes is queued.
    for (const bool withMenu : {true, false}) {
        tree->setMenuItems(withMenu ? reportMenu() : QVector<TreeMenuItem>());
        prompts.addAnswer(PromptAnswer::Yes);
        tree->select(tree->itemIndex(QStringLiteral("G"), key));
        tree->command(DeleteItem);
        EXPECT_TRUE(tree->itemIndex(QStringLiteral("G"), key).isValid());
        EXPECT_TRUE(prompts.asked().isEmpty());
        prompts.clear();
    }
    tree->setMenuItems(reportMenu());
    // After suspending, the same delete asks for confirmation.
    tree->command(Suspend);
    struct Case
    {
        PromptAnswer answer;
        bool goes;
    };
    // No keeps the row and the node, and Yes removes both; the No case runs first so that the row
    // is still there for Yes.
    for (const Case &c : {Case{PromptAnswer::No, false}, Case{PromptAnswer::Yes, true}}) {
        prompts.clear();
        prompts.addAnswer(c.answer);
        tree->command(DeleteItem);
        ASSERT_EQ(prompts.asked().size(), 1);
        EXPECT_EQ(prompts.asked()[0].fields, (QList<QPair<QString, QString>>{{"Type", "Report"}, {"Item", "r"}}));
        EXPECT_EQ(tree->itemIndex(QStringLiteral("G"), key).isValid(), !c.goes);
        reports.setFiltered(false);
        EXPECT_EQ(reports.locate(QStringLiteral("Validation #"), report), !c.goes);
    }
    // Once the report is deleted, its group is selected.
    EXPECT_EQ(tree->selected(), tree->groupIndex(QStringLiteral("G")));
}

TEST_F(TreeTest, DeletingAnItemAnotherWorkstationDeletedRemovesOnlyItsNode)
{
    addGroup(QStringLiteral("G"), QStringLiteral("g"));
    // Both reports are disabled, so the delete is allowed to reach its confirmation.
    const int gone = addReport(QStringLiteral("gone"), QStringLiteral("G"), true);
    const int kept = addReport(QStringLiteral("kept"), QStringLiteral("G"), true);
    auto tree = reportTree();
    reports.setFiltered(false);
    ASSERT_TRUE(reports.locate(QStringLiteral("Validation #"), gone));
    // The row is removed after the build, so the tree still has a node for it.
    reports.remove(); // elsewhere, after the build

    tree->select(tree->itemIndex(QStringLiteral("G"), QString::number(gone)));
    prompts.addAnswer(PromptAnswer::Yes);
    tree->command(DeleteItem);
    // Only the stale node goes, and the other report is left as it was.
    EXPECT_EQ(outline(*tree), (QStringList{"Reports by Report Group", "  g", "    kept"}));
    reports.setFiltered(false);
    EXPECT_TRUE(reports.locate(QStringLiteral("Validation #"), kept));
}

TEST_F(TreeTest, TheDeleteConfirmationTakesOnlyYes)
{
    struct Case
    {
        std::optional<PromptAnswer> answer;
        bool confirmed;
    };
    // With no answer queued, confirm still asks once and returns false. Only Yes confirms.
    const Case cases[] = {{PromptAnswer::Yes, true}, {PromptAnswer::No, false}, {std::nullopt, false}};
    for (const Case &c : cases) {
        prompts.clear();
        if (c.answer)
            prompts.addAnswer(*c.answer);
        EXPECT_EQ(TconfirmDelete::confirm(QStringLiteral("User"), QStringLiteral("Ann O'Neil")), c.confirmed);
        ASSERT_EQ(prompts.asked().size(), 1);
        const PromptRequest &r = prompts.asked()[0];
        EXPECT_EQ(r.caption, QStringLiteral("Delete Confirmation"));
        EXPECT_EQ(r.text, QStringLiteral("Delete this item?"));
        EXPECT_EQ(r.helpContext, 13200);
        EXPECT_EQ(r.buttons, PromptButtons::YesNo);
        // No is the default button, so the dialog confirms only when Yes is picked.
        EXPECT_EQ(r.defaultAnswer, PromptAnswer::No);
        // The two fields show the type and the item text exactly as they were passed in.
        EXPECT_EQ(r.fields, (QList<QPair<QString, QString>>{{"Type", "User"}, {"Item", "Ann O'Neil"}}));
    }
}

// --- suspension of one's own group ---

TEST_F(TreeTest, UsersCannotSuspendTheirOwnAccessGroup)
{
    addAccessGroup(QStringLiteral("Admin"), QStringLiteral("Administrators"));
    addAccessGroup(QStringLiteral("Staff"), QStringLiteral("Staff"));
    UserTestTree tree(context, accessGroups, users, links);
    tree.build();
    struct Case
    {
        const char *group;
        int command;
        bool refused;
        bool suspendedAfter;
    };
    // The Admin case is refused, which means the fixture's session must be in Admin. Staff can be
    // suspended and then activated again.
    const Case cases[] = {{"Admin", Suspend, true, false}, {"Staff", Suspend, false, true}, {"Staff", Activate, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        prompts.clear();
        tree.select(tree.groupIndex(QString::fromLatin1(c.group)));
        tree.command(c.command);
        EXPECT_EQ(prompts.asked().size(), c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(prompts.asked()[0].text, QStringLiteral("Sorry, you cannot suspend yourself"));
            EXPECT_EQ(prompts.asked()[0].caption, QStringLiteral("Suspension Banned"));
        }
        ASSERT_TRUE(accessGroups.locate(QStringLiteral("Access Group"), QString::fromLatin1(c.group)));
        // Access groups keep their state in a field named "Suspended", where report groups use
        // "Disabled".
        EXPECT_EQ(accessGroups[QStringLiteral("Suspended")].asBoolean(), c.suspendedAfter);
    }
}

// --- drag and drop ---

TEST_F(TreeTest, DropsGoOnlyOnAnotherGroup)
{
    addGroup(QStringLiteral("A"), QStringLiteral("a"));
    addGroup(QStringLiteral("B"), QStringLiteral("b"));
    const int r1 = addReport(QStringLiteral("one"), QStringLiteral("A"));
    const int r2 = addReport(QStringLiteral("two"), QStringLiteral("A"));
    auto tree = reportTree();
    const QModelIndex one = tree->itemIndex(QStringLiteral("A"), QString::number(r1));
    // Only report nodes start a drag. Asking for a copy (true) still gives a move, because this
    // tree may not copy.
    EXPECT_FALSE(tree->startDrag(tree->rootIndex(), false));
    EXPECT_FALSE(tree->startDrag(tree->groupIndex(QStringLiteral("A")), false));
    ASSERT_TRUE(tree->startDrag(one, true));
    EXPECT_FALSE(tree->isCopyDrag()); // the tree may not copy
    struct Case
    {
        const char *name;
        QModelIndex target;
        bool accepted;
    };
    // A drop is accepted only on a group other than the dragged report's own group.
    const Case cases[] = {{"own group", tree->groupIndex(QStringLiteral("A")), false},
                          {"root", tree->rootIndex(), false},
                          {"an item", tree->itemIndex(QStringLiteral("A"), QString::number(r2)), false},
                          {"nothing", QModelIndex(), false},
                          {"other group", tree->groupIndex(QStringLiteral("B")), true}};
    for (const Case &c : cases)
        EXPECT_EQ(tree->mayDropOn(c.target), c.accepted) << c.name;
    // A drop on the report's own group returns false.
    EXPECT_FALSE(tree->drop(tree->groupIndex(QStringLiteral("A"))));

    // A refused drop cancelled: the dragged node is selected again.
    tree->select(tree->rootIndex());
    // Cancelling a drag ends it and moves the selection back to the dragged report, even after the
    // root was selected.
    tree->cancelDrag();
    EXPECT_EQ(tree->selected(), tree->itemIndex(QStringLiteral("A"), QString::number(r1)));
    EXPECT_FALSE(tree->isDragging());

    // A new drag is needed, because the cancel ended the previous one.
    ASSERT_TRUE(tree->startDrag(tree->itemIndex(QStringLiteral("A"), QString::number(r1)), false));
    EXPECT_TRUE(tree->drop(tree->groupIndex(QStringLiteral("B"))));
    // The node moves to group b, and its stored row now names group B.
    EXPECT_EQ(outline(*tree), (QStringList{"Reports by Report Group", "  a", "    two", "  b", "    one"}));
    reports.setFiltered(false);
    ASSERT_TRUE(reports.locate(QStringLiteral("Validation #"), r1));
    EXPECT_EQ(reports[QStringLiteral("Report Group")].asString(), QStringLiteral("B"));

    // Not editable, or not dragging: nothing starts.
    tree->config().mayDrag = false;
    EXPECT_FALSE(tree->startDrag(tree->itemIndex(QStringLiteral("A"), QString::number(r2)), false));
    tree->config().mayDrag = true;
    tree->config().editable = false;
    EXPECT_FALSE(tree->startDrag(tree->itemIndex(QStringLiteral("A"), QString::number(r2)), false));
}

TEST_F(TreeTest, ADropOnAGroupDeletedElsewhereIsRefusedAndMovesNothing)
{
    addGroup(QStringLiteral("A"), QStringLiteral("a"));
    addGroup(QStringLiteral("B"), QStringLiteral("b"));
    const int report = addReport(QStringLiteral("one"), QStringLiteral("A"));
    auto tree = reportTree();
    // Another workstation deletes group B after the tree was built.
    ASSERT_TRUE(groups.locate(QStringLiteral("Report Group"), QStringLiteral("B")));
    // The row is deleted after the build, so group b's node is still in the tree.
    groups.remove();

    ASSERT_TRUE(tree->startDrag(tree->itemIndex(QStringLiteral("A"), QString::number(report)), false));
    EXPECT_FALSE(tree->drop(tree->groupIndex(QStringLiteral("B"))));
    ASSERT_EQ(prompts.asked().size(), 1);
    // The message names the group by its description 'b'.
    EXPECT_EQ(prompts.asked().first().text, QStringLiteral("The group 'b' is missing (deleted elsewhere?)"));
    // The refused drop leaves the tree exactly as it was and reselects the dragged report.
    EXPECT_EQ(outline(*tree), (QStringList{"Reports by Report Group", "  a", "    one", "  b"}));
    EXPECT_EQ(tree->selected(), tree->itemIndex(QStringLiteral("A"), QString::number(report)));
    reports.setFiltered(false);
    ASSERT_TRUE(reports.locate(QStringLiteral("Validation #"), report));
    // The stored report still belongs to group A.
    EXPECT_EQ(reports[QStringLiteral("Report Group")].asString(), QStringLiteral("A"));
}

TEST_F(TreeTest, AWriteTheStoreRefusesLeavesNoChangeForTheCursorsNextMove)
{
    addGroup(QStringLiteral("A"), QStringLiteral("a"));
    addGroup(QStringLiteral("B"), QStringLiteral("b"));
    const int report = addReport(QStringLiteral("one"), QStringLiteral("A"));
    struct Case
    {
        const char *name;
        const TableDef &table;
        std::function<void(ReportTestTree &)> command;
    };
    // Each case runs a command that updates a row in the table named by the case.
    const Case cases[] = {
        {"moving drop", InternalTables::report(),
         [&](ReportTestTree &tree) {
             ASSERT_TRUE(tree.startDrag(tree.itemIndex(QStringLiteral("A"), QString::number(report)), false));
             tree.drop(tree.groupIndex(QStringLiteral("B")));
         }},
        {"suspending an item", InternalTables::report(),
         [&](ReportTestTree &tree) {
             tree.select(tree.itemIndex(QStringLiteral("A"), QString::number(report)));
             tree.command(Suspend);
         }},
        {"suspending a group", InternalTables::reportGroup(),
         [&](ReportTestTree &tree) {
             tree.select(tree.groupIndex(QStringLiteral("A")));
             tree.command(Suspend);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = reportTree();
        // The table's SQL name is quoted with SqlDialect, so the trigger statement can name it
        // directly.
        const QString table = SqlDialect::quoted(c.table.sqlName);
        // RAISE(ABORT) makes every UPDATE on that table fail, so the command's write throws
        // StoreError.
        session.execSql(QStringLiteral("CREATE TRIGGER qv_refuse BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                            .arg(table),
                        QStringLiteral("Test"));
        EXPECT_THROW(c.command(*tree), StoreError);
        // The trigger is dropped before the checks, so a pending edit could be written by the
        // cursor moves that follow.
        session.execSql(QStringLiteral("DROP TRIGGER qv_refuse"), QStringLiteral("Test"));
        // Both cursors are back in Browse: the failed edit was cancelled, not left pending.
        EXPECT_EQ(reports.state(), TableCursor::State::Browse);
        EXPECT_EQ(groups.state(), TableCursor::State::Browse);

        // The cursors move on as the program's next step would: nothing more is written.
        for (TableCursor *cursor : {&reports, &groups}) {
            cursor->setFiltered(false);
            cursor->findFirst();
            cursor->findNext();
        }
        // After the cursor moves, no case has changed the report's group, the report's Disabled
        // flag or the group's Disabled flag.
        ASSERT_TRUE(reports.locate(QStringLiteral("Validation #"), report));
        EXPECT_EQ(reports[QStringLiteral("Report Group")].asString(), QStringLiteral("A"));
        EXPECT_FALSE(reports[QStringLiteral("Disabled")].asBoolean());
        ASSERT_TRUE(groups.locate(QStringLiteral("Report Group"), QStringLiteral("A")));
        EXPECT_FALSE(groups[QStringLiteral("Disabled")].asBoolean());
    }
}

TEST_F(TreeTest, MovingTheLoggedOnUserMovesTheSessionsAccessGroup)
{
    addAccessGroup(QStringLiteral("Admin"), QStringLiteral("Administrators"));
    addAccessGroup(QStringLiteral("Staff"), QStringLiteral("Staff"));
    addUser(QStringLiteral("me"), QStringLiteral("Me Myself"), QStringLiteral("Admin"));
    addUser(QStringLiteral("you"), QStringLiteral("You There"), QStringLiteral("Admin"));
    UserTestTree tree(context, accessGroups, users, links);
    tree.build();
    struct Case
    {
        const char *user;
        const char *to;
        const char *sessionGroup;
    };
    // Moving another user leaves the session's access group alone. Moving the logged-on user to
    // Staff changes it to Staff, and moving them back restores Admin.
    const Case cases[] = {{"you", "Staff", "Admin"}, {"me", "Staff", "Staff"}, {"me", "Admin", "Admin"}};
    for (const Case &c : cases) {
        // The source group is always the other of the two groups.
        const QString from = QString::fromLatin1(c.to) == QStringLiteral("Staff") ? QStringLiteral("Admin") : QStringLiteral("Staff");
        ASSERT_TRUE(tree.startDrag(tree.itemIndex(from, QString::fromLatin1(c.user)), false));
        ASSERT_TRUE(tree.drop(tree.groupIndex(QString::fromLatin1(c.to))));
        EXPECT_TRUE(tree.itemIndex(QString::fromLatin1(c.to), QString::fromLatin1(c.user)).isValid());
        EXPECT_EQ(context.accessGroup, QString::fromLatin1(c.sessionGroup));
        ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QString::fromLatin1(c.user)));
        EXPECT_EQ(users[QStringLiteral("Access Group")].asString(), QString::fromLatin1(c.to));
    }
}

TEST_F(TreeTest, CopyingALinkToAGroupThatShowsItIsRefused)
{
    addGroup(QStringLiteral("A"), QStringLiteral("a"));
    addGroup(QStringLiteral("B"), QStringLiteral("b"));
    addGroup(QStringLiteral("C"), QStringLiteral("c"));
    const int link = addLink(QStringLiteral("Sales"), QStringLiteral("A"));
    // Group B already shows a Sales link, so copying that link there is refused; group C accepts
    // it.
    addLink(QStringLiteral("Sales"), QStringLiteral("B"));
    LinkTestTree tree(context, groups, links);
    tree.build();
    // This tree allows copying, so the true argument makes a copy drag.
    ASSERT_TRUE(tree.startDrag(tree.itemIndex(QStringLiteral("A"), QString::number(link)), true));
    EXPECT_TRUE(tree.isCopyDrag());
    EXPECT_FALSE(tree.mayDropOn(tree.groupIndex(QStringLiteral("B"))));
    EXPECT_FALSE(tree.drop(tree.groupIndex(QStringLiteral("B"))));
    EXPECT_TRUE(tree.mayDropOn(tree.groupIndex(QStringLiteral("C"))));
    EXPECT_TRUE(tree.drop(tree.groupIndex(QStringLiteral("C"))));
    EXPECT_EQ(outline(tree), (QStringList{"Links", "  a", "    Sales", "  b", "    Sales", "  c", "    Sales"}));
    // The new link node is selected. It is at level 2, under group C.
    EXPECT_EQ(tree.level(tree.selected()), 2);
    EXPECT_EQ(tree.parent(tree.selected()), tree.groupIndex(QStringLiteral("C")));
    links.setFiltered(false);
    // The copy added a third link row, and the original stays in A.
    EXPECT_EQ(links.recordCount(), 3);
    // Without Ctrl it moves.
    ASSERT_TRUE(tree.startDrag(tree.itemIndex(QStringLiteral("A"), QString::number(link)), false));
    EXPECT_FALSE(tree.isCopyDrag());
}

TEST_F(TreeTest, AViewDrivesDragAndDropThroughMimeData)
{
    addGroup(QStringLiteral("A"), QStringLiteral("a"));
    addGroup(QStringLiteral("B"), QStringLiteral("b"));
    const int r1 = addReport(QStringLiteral("one"), QStringLiteral("A"));
    auto tree = reportTree();
    auto other = reportTree();
    const QModelIndex one = tree->itemIndex(QStringLiteral("A"), QString::number(r1));
    // Only reports can be dragged; groups accept drops.
    EXPECT_TRUE(tree->flags(one) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(tree->flags(tree->groupIndex(QStringLiteral("A"))) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(tree->flags(tree->groupIndex(QStringLiteral("B"))) & Qt::ItemIsDropEnabled);
    // mimeData returns null for a group node.
    EXPECT_EQ(tree->mimeData({tree->groupIndex(QStringLiteral("A"))}), nullptr);

    // The caller owns the returned QMimeData, so a unique_ptr holds it.
    std::unique_ptr<QMimeData> data(tree->mimeData({one}));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(QString::fromLatin1(myTTreeView::MimeType)));
    // Between two nodes, on its own group, or into another tree: refused.
    EXPECT_FALSE(tree->canDropMimeData(data.get(), Qt::MoveAction, 0, 0, tree->groupIndex(QStringLiteral("B"))));
    EXPECT_FALSE(tree->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, tree->groupIndex(QStringLiteral("A"))));
    // The same data is refused by a second tree built over the same tables.
    EXPECT_FALSE(other->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, other->groupIndex(QStringLiteral("B"))));
    EXPECT_TRUE(tree->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, tree->groupIndex(QStringLiteral("B"))));
    QSignalSpy moved(tree.get(), &QAbstractItemModel::rowsMoved);
    // The drop moves the node with a single rowsMoved signal and ends the drag.
    tree->dropMimeData(data.get(), Qt::MoveAction, -1, -1, tree->groupIndex(QStringLiteral("B")));
    EXPECT_EQ(moved.size(), 1);
    EXPECT_TRUE(tree->itemIndex(QStringLiteral("B"), QString::number(r1)).isValid());
    EXPECT_FALSE(tree->isDragging());
}

// --- refresh, selection, expanded state ---

TEST_F(TreeTest, RefreshShowsAGroupAnotherWorkstationAddedInSortedPlace)
{
    addGroup(QStringLiteral("A"), QStringLiteral("alpha"));
    addGroup(QStringLiteral("C"), QStringLiteral("gamma"));
    auto tree = reportTree();
    {
        // The second session adds group "beta" through its own cursor; the inner scope ends that
        // session before the refresh.
        auto otherSession = openOtherSession();
        TableCursor otherGroups(*otherSession, InternalTables::reportGroup());
        otherGroups.open();
        otherGroups.insert();
        otherGroups[QStringLiteral("Report Group")].setString(QStringLiteral("Z"));
        otherGroups[QStringLiteral("Description")].setString(QStringLiteral("beta"));
        otherGroups[QStringLiteral("Disabled")].setBoolean(false);
        otherGroups.post();
    }
    // Before the refresh, the tree still shows only what it had when it was built.
    EXPECT_EQ(outline(*tree), (QStringList{"Reports by Report Group", "  alpha", "  gamma"}));
    QSignalSpy reset(tree.get(), &QAbstractItemModel::modelReset);
    // Refresh, with tree bit 256, resets the model once. beta then appears between alpha and gamma
    // by text order.
    tree->command(Refresh | 256);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(outline(*tree), (QStringList{"Reports by Report Group", "  alpha", "  beta", "  gamma"}));
    EXPECT_FALSE(reports.isFiltered());
}

TEST_F(TreeTest, SelectionFiltersTheItemAndDetailCursorsUnlessClosing)
{
    // "O'Q*" and "O'Qx" differ only in their last character, and the key holds a quote and an
    // asterisk. Group O'Q* must filter to "one" alone and never match "two", so the key is matched
    // as literal text.
    addGroup(QStringLiteral("O'Q*"), QStringLiteral("quoted"));
    addGroup(QStringLiteral("O'Qx"), QStringLiteral("other"));
    const int r1 = addReport(QStringLiteral("one"), QStringLiteral("O'Q*"));
    addReport(QStringLiteral("two"), QStringLiteral("O'Qx"));
    addAccessGroup(QStringLiteral("O'Q*"), QStringLiteral("detail"));
    addAccessGroup(QStringLiteral("O'Qx"), QStringLiteral("other detail"));
    auto tree = std::make_unique<ReportTestTree>(context, groups, reports, links);
    // The detail cursor is filtered to the selected node's group key as well.
    tree->config().detailCursor = &accessGroups;
    bool closing = false;
    // The closing check is read on each select. Setting closing to true later changes the
    // behaviour without rebuilding the tree.
    tree->setClosingCheck([&closing] { return closing; });
    tree->build();

    // Lists a field over the rows the cursor's current filter lets through.
    auto seen = [](TableCursor &c, const QString &field) {
        QStringList names;
        for (bool more = c.findFirst(); more; more = c.findNext())
            names << c[field].asString();
        return names;
    };
    struct Case
    {
        const char *name;
        QModelIndex node;
        QStringList items;
        QStringList details;
    };
    // Selecting a group or one of its reports filters to that group. Selecting the root lets every
    // report through and leaves the detail cursor with no rows.
    const Case cases[] = {
        {"group", tree->groupIndex(QStringLiteral("O'Q*")), {"one"}, {"O'Q*"}},
        {"item", tree->itemIndex(QStringLiteral("O'Q*"), QString::number(r1)), {"one"}, {"O'Q*"}},
        {"root", tree->rootIndex(), {"one", "two"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree->select(c.node);
        EXPECT_EQ(seen(reports, QStringLiteral("Description")), c.items);
        EXPECT_EQ(seen(accessGroups, QStringLiteral("Access Group")), c.details);
    }
    // While closing, select still moves the selection but leaves the report cursor's filter text
    // and filtered state unchanged.
    closing = true;
    const QString filter = reports.filter();
    const bool filtered = reports.isFiltered();
    tree->select(tree->groupIndex(QStringLiteral("O'Qx")));
    EXPECT_EQ(tree->selected(), tree->groupIndex(QStringLiteral("O'Qx")));
    EXPECT_EQ(reports.filter(), filter);
    EXPECT_EQ(reports.isFiltered(), filtered);
}

TEST_F(TreeTest, ExpandedStateIsRememberedByPositionAndSignalled)
{
    for (const char *g : {"A", "B", "C"})
        addGroup(QString::fromLatin1(g), QString::fromLatin1(g).toLower());
    auto tree = reportTree();
    QSignalSpy expanded(tree.get(), &myTTreeView::expandedChanged);
    // The second signal argument carries the new expanded state. Setting the same state again
    // sends nothing.
    tree->setExpanded(tree->groupIndex(QStringLiteral("B")), true);
    ASSERT_EQ(expanded.size(), 1);
    EXPECT_TRUE(expanded[0][1].toBool());
    tree->setExpanded(tree->groupIndex(QStringLiteral("B")), true); // no change, no signal
    EXPECT_EQ(expanded.size(), 1);
    const QVector<bool> state = tree->rememberExpandedState();
    // The state is stored by position: root, A, B, C. The root is expanded from the build, and so
    // is B.
    EXPECT_EQ(state, (QVector<bool>{true, false, true, false}));

    // release() empties the model.
    tree->release();
    EXPECT_EQ(tree->rowCount(), 0);
    tree->build();
    // A plain rebuild expands only the root; restoring the saved state by position brings B back.
    EXPECT_EQ(tree->rememberExpandedState(), (QVector<bool>{true, false, false, false}));
    tree->restoreExpandedState(state);
    EXPECT_EQ(tree->rememberExpandedState(), state);
    // ExpandedRole reports the same state through data().
    EXPECT_EQ(tree->data(tree->groupIndex(QStringLiteral("B")), myTTreeView::ExpandedRole).toBool(), true);

    // With expandAll on, a rebuild expands every node.
    tree->config().expandAll = true;
    tree->build();
    EXPECT_EQ(tree->rememberExpandedState(), (QVector<bool>{true, true, true, true}));
}

// --- the shared group and item windows ---

TEST_F(TreeTest, AddAndEditGroupFollowTheWindowsAnswer)
{
    addGroup(QStringLiteral("M"), QStringLiteral("middle"));
    auto tree = reportTree();
    // When the group window returns false, nothing is added to the tree.
    tree->groupWindow = [] { return false; };
    tree->command(AddGroup);
    EXPECT_EQ(outline(*tree), (QStringList{"Reports by Report Group", "  middle"}));

    // The window writes the row itself and returns true. The new group shows as PRIVATE, and
    // because it is stored disabled it gets the suspended icon.
    tree->groupWindow = [this] {
        groups.insert();
        groups[QStringLiteral("Report Group")].setString(QStringLiteral("prv7"));
        groups[QStringLiteral("Description")].setString(QStringLiteral("my own"));
        groups[QStringLiteral("Disabled")].setBoolean(true);
        groups.post();
        return true;
    };
    tree->command(AddGroup);
    EXPECT_EQ(outline(*tree), (QStringList{"Reports by Report Group", "  PRIVATE", "  middle"}));
    EXPECT_EQ(tree->nodeImage(tree->groupIndex(QStringLiteral("prv7"))), TreeIcons().suspendedGroup);

    tree->select(tree->groupIndex(QStringLiteral("M")));
    // Renaming M to "Alpha" moves it before PRIVATE by code order, and the selection stays on key
    // M.
    tree->groupWindow = [this] {
        groups.edit();
        groups[QStringLiteral("Description")].setString(QStringLiteral("Alpha"));
        groups.post();
        return true;
    };
    QSignalSpy selectedSpy(tree.get(), &myTTreeView::selectedChanged);
    tree->command(EditGroup);
    EXPECT_EQ(outline(*tree), (QStringList{"Reports by Report Group", "  Alpha", "  PRIVATE"}));
    EXPECT_EQ(tree->selected(), tree->groupIndex(QStringLiteral("M")));
}

TEST_F(TreeTest, EditItemTakesTheNewTextAndKeyAndKeepsOrder)
{
    addGroup(QStringLiteral("G"), QStringLiteral("g"));
    const int r1 = addReport(QStringLiteral("a"), QStringLiteral("G"));
    addReport(QStringLiteral("m"), QStringLiteral("G"));
    auto tree = reportTree();
    // The filter set here must still be on the report cursor after the edit.
    reports.setFilter(QStringLiteral("[Report Group] = 'other'"));
    tree->select(tree->itemIndex(QStringLiteral("G"), QString::number(r1)));
    reports.setFiltered(true);
    // The window changes both the description and the disabled flag of the report under the
    // cursor.
    tree->itemWindow = [this] {
        reports.edit();
        reports[QStringLiteral("Description")].setString(QStringLiteral("z"));
        reports[QStringLiteral("Disabled")].setBoolean(true);
        reports.post();
        return true;
    };
    tree->command(EditItem);
    // The node takes its new text "z" and moves after "m". Its icon becomes suspended.
    EXPECT_EQ(outline(*tree), (QStringList{"Reports by Report Group", "  g", "    m", "    z"}));
    const QModelIndex node = tree->itemIndex(QStringLiteral("G"), QString::number(r1));
    EXPECT_EQ(tree->nodeImage(node), TreeIcons().suspendedItem);
    EXPECT_TRUE(reports.isFiltered());
}

TEST_F(TreeTest, AFiveThousandItemTreeBuildsWhole)
{
    // Not a timing bound: the figure is printed for the record.
    for (int g = 0; g < 200; ++g)
        addGroup(QStringLiteral("G%1").arg(g), QStringLiteral("Group %1").arg(g));
    // The 5000 inserts run inside one transaction.
    session.beginTransaction(QStringLiteral("BEGIN"));
    for (int i = 0; i < 5000; ++i)
        addReport(QStringLiteral("Report %1").arg(i), QStringLiteral("G%1").arg(i % 200), i % 3 == 0);
    session.commitTransaction();
    QElapsedTimer timer;
    timer.start();
    auto tree = reportTree();
    const qint64 ms = timer.elapsed();
    std::printf("build of 5000 items in 200 groups: %lld ms\n", static_cast<long long>(ms));
    EXPECT_EQ(tree->rowCount(tree->rootIndex()), 200);
    // Report i goes to group G(i%200), so G7 receives reports 7, 207, …, 4807: 5000/200 = 25.
    EXPECT_EQ(tree->rowCount(tree->groupIndex(QStringLiteral("G7"))), 25);
}
