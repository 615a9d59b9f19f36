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
    EXPECT_FALSE(placement.save(window));
    EXPECT_FALSE(registry.keyExists(placement.sectionKey()));
}

TEST_F(FormPlacementTest, RestoreKeepsTheMinimumSizeAndStaysOnScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString key = userKey + QStringLiteral("\\Main");
    registry.writeInteger(key, QStringLiteral("Left"), screen.right() + 5000);
    registry.writeInteger(key, QStringLiteral("Top"), screen.bottom() + 5000);
    registry.writeInteger(key, QStringLiteral("Width"), 20);
    registry.writeInteger(key, QStringLiteral("Height"), 20);
    QWidget window;
    window.setMinimumSize(150, 164);
    ASSERT_TRUE(FormPlacement(registry, QStringLiteral("Main"), userKey).restore(window));
    EXPECT_TRUE(screen.contains(window.geometry())) << window.geometry().x() << "," << window.geometry().y();
    EXPECT_EQ(window.size(), QSize(150, 164));
}

TEST(FormPlacementRules, PlaceOnScreen)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case { const char *name; QRect stored; QRect expected; };
    const Case cases[] = {
        {"fits-first", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
        {"fits-second", QRect(2000, 50, 400, 300), QRect(2000, 50, 400, 300)},
        {"title-bar-just-on-screen", QRect(1880, 1040, 400, 300), QRect(1880, 1040, 400, 300)},
        {"right-of-everything", QRect(5000, 100, 400, 300), QRect(0, 100, 400, 300)},
        {"above-everything", QRect(100, -500, 400, 300), QRect(100, 0, 400, 300)},
        {"too-big-and-off", QRect(-3000, -3000, 4000, 3000), QRect(0, 0, 1920, 1080)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormPlacement::placeOnScreen(c.stored, screens), c.expected) << c.name;
    EXPECT_EQ(FormPlacement::placeOnScreen(QRect(5, 5, 10, 10), {}), QRect(5, 5, 10, 10));
}
