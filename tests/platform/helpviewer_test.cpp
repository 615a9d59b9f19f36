/*
 * Tests HelpViewer, the window that shows the parsed help file. It covers topic pages reached by
 * number or by topic: links, the contents and help-on-help pages, keyword search, the
 * application-wide F1 key, sizing to the screen, and behaviour over a modal dialog. Each test
 * writes a small help file and installs a fresh viewer as the HelpSystem instance.
 */
#include "platform/helpviewer.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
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
        // Two topics, with a link from 10000 to 10060, share menus as a keyword, so searching it
        // lists both.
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

    // Setting the browser's source to a topic: URL goes through the viewer, so the page number and
    // the browser's back history both follow it.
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
    // currentPage is 0 for the contents page, which lists the topics by title, and -1 for help on
    // help.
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
    // The three keywords are help, main window and menus, the last shared by both topics; an empty
    // search selects the first.
    EXPECT_EQ(viewer->keywordList()->count(), 3);
    EXPECT_EQ(viewer->keywordList()->currentItem()->text(), QStringLiteral("help"));

    // Typing moves the selection to the first keyword that begins with the text so far, and the
    // list below shows that keyword's topics by title.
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
    // The context is set on the window but F1 is pressed in its child edit, so the context has to
    // be found through the focused widget's parent.
    HelpViewer::setHelpContext(&window, 10060);
    auto *edit = new QLineEdit(&window);
    window.show();
    edit->setFocus();
    QApplication::setActiveWindow(&window);
    // Key clicks go to the focused widget, so the test waits until focus has actually arrived.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == edit; }));
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(viewer->currentPage(), 10060);
}

TEST_F(HelpViewerTest, TheHelpWindowIsNoLargerThanTheScreenShows)
{
    // Whatever size the window had, showing a topic must bring it within the screen's available
    // area.
    viewer->resize(20000, 20000); // as a scaled screen would make 720x540
    viewer->showTopic(10000);
    const QSize room = viewer->screen()->availableGeometry().size();
    EXPECT_LE(viewer->width(), room.width());
    EXPECT_LE(viewer->height(), room.height());
}

TEST_F(HelpViewerTest, HelpFromAModalDialogTakesInputAtOnceAndKeysCloseIt)
{
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeModalWidget() == &dialog; }));

    struct Case
    {
        const char *name;
        QKeyCombination key;
    };
    // Each key is tried in turn. After each close the dialog is again the active modal widget, so
    // the viewer can be shown over it once more.
    for (const Case &c : {Case{"Escape", QKeyCombination(Qt::Key_Escape)},
                          Case{"Ctrl+W", QKeyCombination(Qt::ControlModifier, Qt::Key_W)}}) {
        SCOPED_TRACE(c.name);
        viewer->showTopic(10000); // what F1 or a Help button in the dialog does
        ASSERT_TRUE(viewer->isVisible());
        // The help is above the dialog, not blocked by it.
        EXPECT_EQ(QApplication::activeModalWidget(), viewer.get());
        ASSERT_TRUE(test::waitUntil([&] { return viewer->isActiveWindow(); }));
        // A key typed into the help window reaches it (a window blocked by a
        // modal one drops its keys), and the key closes it.
        QTest::keyClick(viewer->windowHandle(), c.key.key(), c.key.keyboardModifiers());
        EXPECT_FALSE(viewer->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    }
    dialog.hide();

    // Without a modal window the help is an ordinary window, and the keys
    // close it as well.
    viewer->showTopic(10060);
    EXPECT_EQ(viewer->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return viewer->isActiveWindow(); }));
    QTest::keyClick(viewer->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(viewer->isVisible());
}
