// The main window's dock sites on their own, in a plain host window offscreen.
#include "platform/formplacement.h"
#include "platform/registry.h"
#include "shell/docksites.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace qv;

namespace {

// The host holds the dock sites' root widget as its only child at full size and is shown at 400 by
// 300, so changes in the host's size can be compared with each window's size.
class DockSitesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(sites.rootWidget());
        host.resize(400, 300);
        host.show();
        settle();
    }

    // processEvents lets queued layout and resize events run, so sizes read after a dock or undock
    // are the settled ones.
    static void settle() { QApplication::processEvents(); }

    //! A window as a centre makes it: floating, at its own size.
    QWidget *centreWindow(int width, int height)
    {
        auto *window = new QWidget;
        // The child line edit is what isDocked is asked about, to show that the check covers
        // widgets inside a docked window.
        new QLineEdit(window);
        window->resize(width, height);
        m_windows.emplace_back(window);
        return window;
    }

    QSize hostSize() const { return host.size(); }

    // Members are built in declaration order, so host and runList exist before sites takes them,
    // and registry exists before placement. They are destroyed in reverse, m_windows first.
    QWidget host;
    QTreeWidget *runList = new QTreeWidget;
    DockSites sites{host, runList};
    Registry registry{test::scratchDir() + QStringLiteral("/registry.txt")};
    FormPlacement placement{registry, QStringLiteral("Main"), QStringLiteral("\\Software\\Quorvel\\U7")};

private:
    std::vector<std::unique_ptr<QWidget>> m_windows; // docked ones are the host's until they float again
};

} // namespace

TEST_F(DockSitesTest, EverySiteStartsCollapsedAroundTheRunList)
{
    EXPECT_TRUE(sites.rootWidget()->isAncestorOf(runList));
    // Every site starts collapsed at a size of at most 1, and no site holds the report centre.
    for (int site = 0; site < DockLayout::kSites; ++site) {
        EXPECT_TRUE(sites.isCollapsed(site)) << site;
        EXPECT_LE(sites.size(site), 1) << site;
        EXPECT_EQ(sites.siteFor(Centre::ReportCentre), -1);
    }
    // Each splitter handle is found by its object name.
    for (const char *handle : {"lhsSplitter", "rhsSplitter", "botSplitter"}) {
        auto *h = sites.rootWidget()->findChild<QSplitterHandle *>(QString::fromLatin1(handle));
        ASSERT_NE(h, nullptr) << handle;
        EXPECT_FALSE(h->isEnabled()) << handle; // a collapsed site cannot be dragged open
    }
    // With all three sites collapsed, the run list takes nearly the full 400-pixel width of the
    // host.
    EXPECT_GE(runList->width(), 390);
}

TEST_F(DockSitesTest, DockingOpensTheSiteAndGrowsTheHostUndockingGivesTheSpaceBack)
{
    struct Case { int site; QSize window; QSize growth; };
    const Case cases[] = {
        {0, {150, 80}, {150, 0}},
        {1, {120, 80}, {120, 0}},
        {2, {200, 90}, {0, 90}},
    };
    // A side site grows the host by the window's width and the bottom site by its height, and the
    // site's size is at least that dimension. Undocking with resize true gives the same amount
    // back and collapses the site.
    for (const Case &c : cases) {
        const QSize before = hostSize();
        QWidget *window = centreWindow(c.window.width(), c.window.height());
        sites.dock(c.site, window, true);
        settle();
        EXPECT_EQ(hostSize(), before + c.growth) << c.site;
        EXPECT_FALSE(sites.isCollapsed(c.site)) << c.site;
        EXPECT_GE(sites.size(c.site), DockSites::isSide(c.site) ? c.window.width() : c.window.height()) << c.site;
        EXPECT_TRUE(sites.panel(c.site)->isAncestorOf(window));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(sites.siteOf(window), c.site);
        EXPECT_TRUE(sites.isDocked(window->findChild<QLineEdit *>()));
        EXPECT_FALSE(sites.isDocked(runList));

        sites.undock(window, true);
        settle();
        EXPECT_EQ(hostSize(), before) << c.site;
        EXPECT_TRUE(sites.isCollapsed(c.site)) << c.site;
        EXPECT_EQ(sites.siteOf(window), -1);
    }
}

TEST_F(DockSitesTest, ASiteHoldingTwoWindowsDoesNotCollapse)
{
    QWidget *first = centreWindow(150, 100);
    QWidget *second = centreWindow(150, 100);
    sites.dock(0, first, true);
    sites.dock(0, second, true);
    settle();
    const int size = sites.size(0);
    // collapse is ignored while the site holds two windows. undock with false keeps the sizes, and
    // once one window is left, collapse works.
    sites.collapse(0);
    EXPECT_FALSE(sites.isCollapsed(0));
    EXPECT_EQ(sites.size(0), size);
    sites.undock(first, false);
    sites.collapse(0); // one window left
    EXPECT_TRUE(sites.isCollapsed(0));
    EXPECT_EQ(sites.siteOf(second), 0);
}

TEST_F(DockSitesTest, WithoutResizingNeitherTheSiteNorTheHostChanges)
{
    // While the main window closes, windows still dock and leave, but no size changes.
    const QSize before = hostSize();
    QWidget *window = centreWindow(150, 100);
    // dock with false still places the window at site 2, as siteOf confirms, but keeps the site
    // collapsed and the host unchanged.
    sites.dock(2, window, false);
    settle();
    EXPECT_EQ(sites.siteOf(window), 2);
    EXPECT_TRUE(sites.isCollapsed(2));
    EXPECT_EQ(hostSize(), before);
    sites.undock(window, false);
    EXPECT_EQ(sites.siteOf(window), -1);
    EXPECT_EQ(hostSize(), before);
}

TEST_F(DockSitesTest, UndockingAllFloatsEachWindowHiddenAtItsFloatingSize)
{
    QWidget *left = centreWindow(150, 100);
    QWidget *bottom = centreWindow(220, 90);
    sites.dock(0, left, true);
    sites.dock(2, bottom, true);
    settle();
    // undockAll takes every window out and collapses every site. Each window is left top-level,
    // parentless and hidden, at the size it had before docking.
    sites.undockAll();
    for (QWidget *window : {left, bottom}) {
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(window->parentWidget(), nullptr);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(sites.siteOf(window), -1);
    }
    EXPECT_EQ(left->size(), QSize(150, 100));
    EXPECT_EQ(bottom->size(), QSize(220, 90));
    for (int site = 0; site < DockLayout::kSites; ++site)
        EXPECT_TRUE(sites.isCollapsed(site)) << site;
}

TEST_F(DockSitesTest, TheWordsFollowWhereEachCentreIsDocked)
{
    // A centre's site shows in that site's word as the centre's own bit, so two centres on one
    // site set both bits in the same word. Moving a centre clears its bit from the old word, and
    // site -1 means floated.
    sites.setCentreSite(Centre::ReportCentre, 2);
    sites.setCentreSite(Centre::AccessCentre, 2);
    EXPECT_EQ(sites.siteFor(Centre::ReportCentre), 2);
    EXPECT_EQ(sites.word(2), 0 | DockLayout::kReportCentreBit | DockLayout::kAccessCentreBit);
    sites.setCentreSite(Centre::ReportCentre, 0);
    EXPECT_EQ(sites.siteFor(Centre::ReportCentre), 0);
    EXPECT_EQ(sites.siteFor(Centre::AccessCentre), 2);
    EXPECT_EQ(sites.word(2) & DockLayout::kReportCentreBit, 0);
    sites.setCentreSite(Centre::AccessCentre, -1); // floated out
    EXPECT_EQ(sites.siteFor(Centre::AccessCentre), -1);
}

TEST_F(DockSitesTest, StoredSizesOpenTheSitesAndTheFirstTickCollapsesAllButTheReportCentres)
{
    // Words come from the Tag values and sizes from the Width or Height values of the lhs, rhs and
    // bot dock panels, for sites 0, 1 and 2.
    placement.writeInteger(QStringLiteral("lhsDockPanel.Tag"), 1024 + DockLayout::kReportCentreBit);
    placement.writeInteger(QStringLiteral("lhsDockPanel.Width"), 120);
    placement.writeInteger(QStringLiteral("rhsDockPanel.Tag"), 2048); // bottom bit on a side: invalid
    placement.writeInteger(QStringLiteral("rhsDockPanel.Width"), 1);
    placement.writeInteger(QStringLiteral("botDockPanel.Height"), 70);
    sites.load(placement);
    settle();
    EXPECT_FALSE(sites.isCollapsed(0));
    EXPECT_EQ(sites.size(0), 120);
    EXPECT_TRUE(sites.isCollapsed(1)); // a stored 1 is a collapsed site
    EXPECT_EQ(sites.size(2), 70);
    EXPECT_EQ(sites.word(1), 2048); // read as stored; the first tick judges it
    EXPECT_EQ(sites.word(2), 0);   // nothing stored: as designed

    const QSize before = hostSize();
    // decodeWords(true) rewrites the words as DockLayout decodes them: the invalid 2048 becomes
    // 1025 and the missing bottom word becomes 2050. Site 0 holds the report centre bit and stays
    // open at 120, while site 2 collapses. The host loses 70 - 1 = 69, since a collapsed site
    // measures at most 1.
    sites.decodeWords(true);
    settle();
    EXPECT_EQ(sites.word(0), 1024 + DockLayout::kReportCentreBit);
    EXPECT_EQ(sites.word(1), 1025);
    EXPECT_EQ(sites.word(2), 2050);
    EXPECT_FALSE(sites.isCollapsed(0)); // the Report Centre opens into it
    EXPECT_EQ(sites.size(0), 120);
    EXPECT_TRUE(sites.isCollapsed(2));
    EXPECT_EQ(hostSize(), before - QSize(0, 69)); // the bottom site's space is given back

    // With false, the report centre's site collapses too, and site 0 gives back 120 - 1 = 119 in
    // width.
    sites.decodeWords(false);
    settle();
    EXPECT_TRUE(sites.isCollapsed(0));
    EXPECT_EQ(hostSize(), before - QSize(119, 69));
}

TEST_F(DockSitesTest, SavingStoresEachSitesSizeAndWord)
{
    // Site 1's tag is the starting word 1 with the access centre bit. The untouched sites store
    // their starting words 1 and 0, which match the first-run case of the decode test.
    sites.setCentreSite(Centre::AccessCentre, 1);
    sites.dock(1, centreWindow(130, 100), true);
    settle();
    sites.save(placement);
    EXPECT_EQ(placement.readInteger(QStringLiteral("rhsDockPanel.Width")), sites.size(1));
    EXPECT_GE(sites.size(1), 130);
    EXPECT_EQ(placement.readInteger(QStringLiteral("rhsDockPanel.Tag")), 1 | DockLayout::kAccessCentreBit);
    EXPECT_EQ(placement.readInteger(QStringLiteral("lhsDockPanel.Width")), sites.size(0));
    EXPECT_EQ(placement.readInteger(QStringLiteral("lhsDockPanel.Tag")), 1);
    EXPECT_EQ(placement.readInteger(QStringLiteral("botDockPanel.Height")), sites.size(2));
    EXPECT_EQ(placement.readInteger(QStringLiteral("botDockPanel.Tag")), 0);
}
