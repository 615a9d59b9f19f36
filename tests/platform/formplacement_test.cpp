/*
 * Tests FormPlacement. It stores a window's geometry and extra named values in a Registry under a
 * user key plus a section name. It restores them so that the whole window lands on an available
 * screen. The rule behind restore is the static placeOnScreen, which is also tested directly on
 * fixed screen lists so its results do not depend on the machine's display.
 */
#include "platform/formplacement.h"
#include "platform/registry.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace qv;

namespace {

class FormPlacementTest : public ::testing::Test
{
protected:
    // The registry is backed by a file in the test scratch directory.
    Registry registry{test::scratchDir() + QStringLiteral("/registry.txt")};
    const QString userKey = QStringLiteral("\\Software\\Quorvel\\U7");
};

} // namespace

TEST_F(FormPlacementTest, SavesAndRestoresUnderTheSectionOfTheUserKey)
{
    QWidget window;
    window.setGeometry(60, 70, 400, 300);
    FormPlacement placement(registry, QStringLiteral("Main"), userKey);
    ASSERT_TRUE(placement.save(window));
    ASSERT_TRUE(placement.writeInteger(QStringLiteral("lhsDockPanel.Tag"), 5120));
    ASSERT_TRUE(placement.writeString(QStringLiteral("Note"), QStringLiteral("a,b/c")));
    // The geometry is stored as named values under the user key followed by the section, here
    // Width under its Main subkey.
    EXPECT_EQ(registry.readInteger(userKey + QStringLiteral("\\Main"), QStringLiteral("Width")), 400);

    QWidget restored;
    FormPlacement again(registry, QStringLiteral("Main"), userKey);
    ASSERT_TRUE(again.restore(restored));
    EXPECT_EQ(restored.geometry(), QRect(60, 70, 400, 300));
    EXPECT_EQ(again.readInteger(QStringLiteral("lhsDockPanel.Tag")), 5120);
    EXPECT_EQ(again.readString(QStringLiteral("Note")), QStringLiteral("a,b/c"));

    // Another user, or another section, has nothing stored.
    QWidget other;
    EXPECT_FALSE(FormPlacement(registry, QStringLiteral("Main"), QStringLiteral("\\Software\\Quorvel\\U8")).restore(other));
    EXPECT_FALSE(FormPlacement(registry, QStringLiteral("rptBase"), userKey).restore(other));
}

TEST_F(FormPlacementTest, InactivePlacementSavesNothing)
{
    QWidget window;
    FormPlacement placement(registry, QStringLiteral("Main"), userKey);
    placement.setActive(false);
    // An inactive placement reports failure and creates no section key at all.
    EXPECT_FALSE(placement.save(window));
    EXPECT_FALSE(registry.keyExists(placement.sectionKey()));
}

TEST_F(FormPlacementTest, RestoreKeepsTheMinimumSizeAndPutsTheWholeWindowOnScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case { const char *name; QPoint stored; QSize storedSize; QSize minimum; QSize expected; };
    // The first case is grown to its 150 × 164 minimum and moved onto the screen. In the last case
    // the stored size is twice the screen, so only the containment checks apply.
    const Case cases[] = {
        {"far-off-and-below-the-minimum", QPoint(screen.right() + 5000, screen.bottom() + 5000), QSize(20, 20),
         QSize(150, 164), QSize(150, 164)},
        // Only the top-left corner is on the screen (a placement stored at another scale).
        {"only-the-corner-on-screen", QPoint(screen.right() - 30, screen.bottom() - 30), QSize(300, 200), QSize(),
         QSize(300, 200)},
        {"larger-than-the-screen", screen.topLeft(), screen.size() * 2, QSize(), QSize()},
    };
    const QString key = userKey + QStringLiteral("\\Main");
    for (const Case &c : cases) {
        registry.writeInteger(key, QStringLiteral("Left"), c.stored.x());
        registry.writeInteger(key, QStringLiteral("Top"), c.stored.y());
        registry.writeInteger(key, QStringLiteral("Width"), c.storedSize.width());
        registry.writeInteger(key, QStringLiteral("Height"), c.storedSize.height());
        QWidget window;
        if (c.minimum.isValid())
            window.setMinimumSize(c.minimum);
        ASSERT_TRUE(FormPlacement(registry, QStringLiteral("Main"), userKey).restore(window)) << c.name;
        const QRect placed = window.geometry();
        EXPECT_TRUE(screen.contains(placed)) << c.name << ": " << placed.x() << "," << placed.y() << " " << placed.width()
                                             << "x" << placed.height();
        // Room is left above it for the title bar the window manager adds.
        EXPECT_GT(placed.top(), screen.top()) << c.name;
        if (c.expected.isValid())
            EXPECT_EQ(window.size(), c.expected) << c.name;
    }
}

TEST(FormPlacementRules, PlaceOnScreen)
{
    // Two screens side by side: the first is 1920 × 1080, and the second starts at x 1920 and is
    // 1280 × 1024.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case { const char *name; QRect stored; QRect expected; };
    // A window whose corner is on the first screen is pushed back to 1920 − 400 = 1520 and 1080 −
    // 300 = 780. One spanning x 1800 to 2200 has 280 px on the second screen against 120 on the
    // first, so it moves there. One far to the right goes to 1920 + 1280 − 400 = 2800. One bigger
    // than its screen is cut to that screen.
    const Case cases[] = {
        {"fits-first", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
        {"fits-second", QRect(2000, 50, 400, 300), QRect(2000, 50, 400, 300)},
        {"only-the-corner-on-screen", QRect(1880, 1040, 400, 300), QRect(1520, 780, 400, 300)},
        {"across-two-screens-goes-to-the-one-holding-more", QRect(1800, 100, 400, 300), QRect(1920, 100, 400, 300)},
        {"right-of-everything-goes-to-the-nearest", QRect(5000, 100, 400, 300), QRect(2800, 100, 400, 300)},
        {"left-of-everything-goes-to-the-nearest", QRect(-5000, 100, 400, 300), QRect(0, 100, 400, 300)},
        {"above-everything", QRect(100, -500, 400, 300), QRect(100, 0, 400, 300)},
        {"larger-than-its-screen", QRect(2000, 0, 1600, 1200), QRect(1920, 0, 1280, 1024)},
        {"too-big-and-off", QRect(-3000, -3000, 4000, 3000), QRect(0, 0, 1920, 1080)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormPlacement::placeOnScreen(c.stored, screens), c.expected) << c.name;
    // With no screens at all, the stored rectangle comes back unchanged.
    EXPECT_EQ(FormPlacement::placeOnScreen(QRect(5, 5, 10, 10), {}), QRect(5, 5, 10, 10));
}

TEST(FormPlacementRules, PlaceOnScreenAtScaleTwoWithTheFrame)
{
    // 1280 x 900 at a scale of 2 is 640 x 450 device-independent pixels, less a panel.
    const QList<QRect> screens{QRect(0, 0, 640, 430)};
    // The frame is what the window manager adds: 4 px on the sides and bottom, and a 20 px title
    // bar.
    const QMargins frame(4, 20, 4, 4);
    struct Case { const char *name; QRect stored; QRect expected; };
    // The placed rectangle plus the frame must fit. For the first case that gives 640 − 4 − 400 =
    // 236 and 430 − 4 − 300 = 126. A top of 5 is pushed down to the 20 px title bar. An oversized
    // window shrinks to 640 − 8 = 632 by 430 − 24 = 406 inside the frame.
    const Case cases[] = {
        {"stored-at-scale-one", QRect(700, 500, 400, 300), QRect(236, 126, 400, 300)},
        {"fits-with-its-frame", QRect(10, 30, 300, 200), QRect(10, 30, 300, 200)},
        {"title-bar-above-the-screen", QRect(10, 5, 300, 200), QRect(10, 20, 300, 200)},
        {"larger-than-the-screen", QRect(0, 0, 1280, 900), QRect(4, 20, 632, 406)},
    };
    for (const Case &c : cases) {
        const QRect placed = FormPlacement::placeOnScreen(c.stored, screens, frame);
        EXPECT_EQ(placed, c.expected) << c.name;
        EXPECT_TRUE(screens.first().contains(placed.marginsAdded(frame))) << c.name;
    }
}
