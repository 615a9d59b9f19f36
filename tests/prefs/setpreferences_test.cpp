// The preferences window, and the user's caption look it sets.
#include "platform/gradientcaption.h"
#include "platform/registry.h"
#include "prefs/setpreferences.h"
#include "prefs/usercaption.h"
#include "settings/userpreferences.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace qv;

namespace {

class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override { session.userNumber = 7; }
    QString key() const { return session.preferencesKey(); }

    Registry registry{test::scratchDir() + QStringLiteral("/registry.txt")};
    SessionContext session;
};

} // namespace

TEST_F(PreferencesTest, CaptionsTakeTheStoredColoursWithRedInTheLowByte)
{
    registry.writeInteger(key(), QStringLiteral("BackgroundColor"), 0x0000ff); // pure red: red is the low byte
    registry.writeInteger(key(), QStringLiteral("ActiveText"), 0x00ff00);
    registry.writeInteger(key(), QStringLiteral("GradientActive"), 0);
    const UserPreferences p = UserPreferenceStore::loadPreferences(registry, key());
    EXPECT_EQ(GradientCaption::fromValue(p.backgroundColor), QColor(255, 0, 0));
    EXPECT_EQ(GradientCaption::toValue(QColor(0, 0, 255)), 0xff0000u);
    GradientCaption caption(QStringLiteral("Quorvel"));
    UserCaption::apply(caption, p);
    EXPECT_FALSE(caption.isGradientActive());
    EXPECT_EQ(caption.startColour(), QColor(255, 0, 0));
    EXPECT_EQ(caption.activeTextColour(), QColor(0, 255, 0));
    EXPECT_EQ(caption.inactiveTextColour(), QColor(Qt::black));
}

TEST_F(PreferencesTest, TheWindowShowsStoresAndAppliesTheRecord)
{
    registry.writeInteger(key(), QStringLiteral("RunNameFormatVal"), 1);
    registry.writeInteger(key(), QStringLiteral("InactiveTimeLimit"), 10);
    session.preferences = UserPreferenceStore::loadPreferences(registry, key());
    EXPECT_EQ(session.preferences.inactiveTimeLimit, 10); // used as stored

    int applied = 0;
    TusrPrefsF window(session, registry);
    window.setApplied([&] { ++applied; });
    EXPECT_TRUE(window.format(1)->isChecked());
    EXPECT_EQ(window.timeout()->value(), 15); // the box takes 15 to 999
    window.specialCaption()->setChecked(false);
    EXPECT_FALSE(window.sample()->isGradientActive()); // the sample follows at once
    window.okClick();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(registry.readInteger(key(), QStringLiteral("RunNameFormatVal")), 1);
    EXPECT_EQ(registry.readInteger(key(), QStringLiteral("InactiveTimeLimit")), 15);
    EXPECT_EQ(registry.readInteger(key(), QStringLiteral("GradientActive")), 0);
    EXPECT_EQ(registry.valueNames(key()).size(), 8);
    EXPECT_FALSE(session.preferences.gradientActive);
}

TEST_F(PreferencesTest, ColourDialogsChangeOnlyTheSampleUntilOk)
{
    TusrPrefsF window(session, registry);
    std::optional<QColor> answer = QColor(0, 128, 0);
    bool othersDisabled = false;
    window.setColourPicker([&](const QColor &initial, QWidget *) {
        EXPECT_EQ(initial, QColor(Qt::black));
        othersDisabled = !window.colourButton(0)->isEnabled() && !window.colourButton(2)->isEnabled();
        return answer;
    });
    window.activeTextClick();
    EXPECT_TRUE(othersDisabled);
    EXPECT_EQ(window.sample()->activeTextColour(), QColor(0, 128, 0));
    answer.reset(); // the dialog cancelled
    window.setColourPicker([&](const QColor &, QWidget *) { return answer; });
    window.inactiveTextClick();
    EXPECT_EQ(window.sample()->inactiveTextColour(), QColor(Qt::black));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window.colourButton(i)->isEnabled());
    window.reject(); // Cancel stores nothing
    EXPECT_FALSE(registry.keyExists(key()));
    EXPECT_EQ(session.preferences.activeText, 0u);
}
