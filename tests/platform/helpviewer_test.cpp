#include "platform/helpviewer.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextBrowser>

using namespace qv;

namespace {

class HelpViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = test::scratchDir() + QStringLiteral("/quorvel.hlp");
        test::writeText(path, QStringLiteral("@contents Quorvel Help\n<p>Welcome.</p>\n"
                                             "@topic 10000 The main window\n@keywords main window; menus\n"
                                             "<p>Main body. <a href=\"topic:10060\">Help menu</a></p>\n"
                                             "@topic 10060 The Help menu\n@keywords help; menus\n<p>Help body.</p>\n"));
        viewer = std::make_unique<HelpViewer>(path);
        HelpSystem::setInstance(viewer.get());
    }
    void TearDown() override { viewer.reset(); }

    QString shownText() const { return viewer->browser()->toPlainText(); }

    QString path;
    std::unique_ptr<HelpViewer> viewer;
};

} // namespace

TEST_F(HelpViewerTest, ShowsTopicsFollowsLinksAndGoesBack)
{
    viewer->showTopic(10000);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->currentPage(), 10000);
    EXPECT_TRUE(shownText().contains(QStringLiteral("Main body.")));

    viewer->browser()->setSource(QUrl(QStringLiteral("topic:10060"))); // what a click on the link does
    EXPECT_EQ(viewer->currentPage(), 10060);
    EXPECT_TRUE(shownText().contains(QStringLiteral("Help body.")));
    viewer->browser()->backward();
    EXPECT_EQ(viewer->currentPage(), 10000);
    EXPECT_TRUE(shownText().contains(QStringLiteral("Main body.")));
}

TEST_F(HelpViewerTest, AnUnknownTopicOpensTheContents)
{
    viewer->showTopic(31337);
    EXPECT_EQ(viewer->currentPage(), 0);
    EXPECT_TRUE(shownText().contains(QStringLiteral("Welcome.")));
    EXPECT_TRUE(shownText().contains(QStringLiteral("The Help menu")));
    viewer->showHelpOnHelp();
    EXPECT_EQ(viewer->currentPage(), -1);
    EXPECT_TRUE(shownText().contains(QStringLiteral("F1")));
}

TEST_F(HelpViewerTest, KeywordSearchMovesToTheTypedWordAndListsItsTopics)
{
    viewer->showSearch(QString());
    ASSERT_TRUE(viewer->isSearchShown());
    EXPECT_EQ(viewer->keywordList()->count(), 3);
    EXPECT_EQ(viewer->keywordList()->currentItem()->text(), QStringLiteral("help"));

    QTest::keyClicks(viewer->searchEdit(), QStringLiteral("me"));
    EXPECT_EQ(viewer->keywordList()->currentItem()->text(), QStringLiteral("menus"));
    ASSERT_EQ(viewer->keywordTopics()->count(), 2);
    EXPECT_EQ(viewer->keywordTopics()->item(1)->text(), QStringLiteral("The Help menu"));
    emit viewer->keywordTopics()->itemActivated(viewer->keywordTopics()->item(1));
    EXPECT_EQ(viewer->currentPage(), 10060);
}

TEST_F(HelpViewerTest, F1OpensTheTopicOfTheFocusedWindow)
{
    HelpViewer::installHelpKey();
    QWidget window;
    HelpViewer::setHelpContext(&window, 10060);
    auto *edit = new QLineEdit(&window);
    window.show();
    edit->setFocus();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == edit; }));
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(viewer->currentPage(), 10060);
}
