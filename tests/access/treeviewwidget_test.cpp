// The tree widget over the tree model, on the offscreen platform.
#include "treefixture.h"

#include "access/treeviewwidget.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

// Groups A and B with a single report in A, so B stays an empty group. That difference is what
// drives the menu's enabled states.
class TreeWidgetTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        addGroup(QStringLiteral("A"), QStringLiteral("alpha"));
        addGroup(QStringLiteral("B"), QStringLiteral("beta"));
        report = addReport(QStringLiteral("one"), QStringLiteral("A"));
        // The menu items must be set before build(), and the view gets the tree only once it is
        // built.
        tree = std::make_unique<ReportTestTree>(context, groups, reports, links);
        tree->setMenuItems(reportMenu());
        tree->build();
        view.setTree(tree.get());
        view.resize(300, 300);
        // The view is shown and exposed so visualRect and the simulated mouse events have real
        // geometry.
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    int report = 0;
    std::unique_ptr<ReportTestTree> tree;
    // Declared after tree, so it is destroyed first and never shows a deleted model.
    TreeViewWidget view;
};

} // namespace

// After build the root is expanded, the groups are collapsed and the root is current.
TEST_F(TreeWidgetTest, TheViewFollowsTheModelsExpandedStateAndSelection)
{
    EXPECT_TRUE(view.isExpanded(tree->rootIndex()));
    EXPECT_FALSE(view.isExpanded(tree->groupIndex(QStringLiteral("A"))));
    EXPECT_EQ(view.currentIndex(), tree->rootIndex());

    tree->command(TreeCommand::ShowAll);
    EXPECT_TRUE(view.isExpanded(tree->groupIndex(QStringLiteral("A"))));
    const QModelIndex item = tree->itemIndex(QStringLiteral("A"), QString::number(report));
    tree->select(item);
    EXPECT_EQ(view.currentIndex(), item);

    // And the other way: what the user does in the view reaches the model.
    view.collapse(tree->groupIndex(QStringLiteral("A")));
    EXPECT_FALSE(tree->isExpanded(tree->groupIndex(QStringLiteral("A"))));
    view.setCurrentIndex(tree->groupIndex(QStringLiteral("B")));
    EXPECT_EQ(tree->selected(), tree->groupIndex(QStringLiteral("B")));

    // A rebuild keeps the view in step.
    tree->config().expandAll = true;
    tree->command(TreeCommand::Refresh);
    EXPECT_TRUE(view.isExpanded(tree->groupIndex(QStringLiteral("A"))));
    EXPECT_EQ(view.currentIndex(), tree->rootIndex());
    EXPECT_EQ(view.model()->data(tree->groupIndex(QStringLiteral("A")), Qt::DisplayRole).toString(), QStringLiteral("alpha"));
    EXPECT_FALSE(view.model()->data(tree->groupIndex(QStringLiteral("A")), Qt::DecorationRole).value<QIcon>().isNull());
}

// Actions are found by object name, which comes from each menu item's name; the submenu is a QMenu
// named after its holder item.
TEST_F(TreeWidgetTest, TheMenuIsBuiltFromTheModelAndPreparedWhenItOpens)
{
    QMenu *menu = view.popupMenu();
    for (const char *name : {"RunReport", "ShowAll", "Suspend", "DeleteGroup", "SetOptions", "Refresh", "ShowPrivates"})
        EXPECT_NE(menu->findChild<QAction *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_NE(menu->findChild<QMenu *>(QStringLiteral("PrepareReport")), nullptr);
    EXPECT_EQ(view.action(TreeCommand::Refresh)->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(view.action(TreeCommand::Activate)->shortcut(), QKeySequence(Qt::Key_Insert));

    struct Case
    {
        const char *name;
        QModelIndex node;
        bool deleteGroup;
        bool editReport;
    };
    // DeleteGroup is enabled only on the empty group B, and EditItem only on a report.
    const Case cases[] = {{"root", tree->rootIndex(), false, false},
                          {"empty group", tree->groupIndex(QStringLiteral("B")), true, false},
                          {"group with items", tree->groupIndex(QStringLiteral("A")), false, false},
                          {"item", tree->itemIndex(QStringLiteral("A"), QString::number(report)), false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree->select(c.node);
        // Opening the popup prepares the actions for the selected node. Hiding it afterwards lets
        // the next case prepare it again.
        menu->popup(view.mapToGlobal(QPoint(5, 5)));
        EXPECT_EQ(view.action(TreeCommand::DeleteGroup)->isEnabled(), c.deleteGroup);
        EXPECT_EQ(view.action(TreeCommand::EditItem)->isEnabled(), c.editReport);
        EXPECT_FALSE(view.action(TreeCommand::TogglePrivate)->isVisible());
        menu->hide();
    }

    // A menu action runs its command on the model.
    tree->select(tree->groupIndex(QStringLiteral("B")));
    // Triggering the action reaches the stub addItem, which records its call.
    view.action(TreeCommand::AddItem)->trigger();
    EXPECT_EQ(tree->calls, QStringList{QStringLiteral("addItem")});
}

TEST_F(TreeWidgetTest, TheRightButtonSelectsTheNodeUnderThePointer)
{
    tree->command(TreeCommand::ShowAll);
    const QModelIndex target = tree->groupIndex(QStringLiteral("B"));
    const QRect rect = view.visualRect(target);
    ASSERT_TRUE(rect.isValid());
    // A right press selects the node under the pointer and stores the global point where the popup
    // opens.
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, rect.center());
    EXPECT_EQ(tree->selected(), target);
    EXPECT_EQ(view.popupPoint(), view.viewport()->mapToGlobal(rect.center()));
    QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, rect.center());
    // The popup opened by the press is closed before the double-click.
    view.popupMenu()->hide();

    // A double-click emits nodeDoubleClicked exactly once, carrying the node under the pointer.
    QSignalSpy doubled(&view, &TreeViewWidget::nodeDoubleClicked);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(doubled.size(), 1);
    EXPECT_EQ(doubled[0][0].value<QModelIndex>(), target);
}
