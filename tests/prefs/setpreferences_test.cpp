// The preferences window, and the user's caption look it sets.
#include "platform/gradientcaption.h"
#include "platform/registry.h"
#include "platform/scriptedpromptservice.h"
#include "prefs/setpreferences.h"
#include "prefs/usercaption.h"
#include "settings/userpreferences.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace qv;

namespace {

// Fixture with a registry in the scratch folder and a session whose user number is set before
// key() reads the preferences key from it.
class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override { session.userNumber = 7; }
    QString key() const { return session.preferencesKey(); }

    Registry registry{test::scratchDir() + QStringLiteral("/registry.txt")};
    SessionContext session;
};

} // namespace

// Stored integers are read with red in the low byte, and converting a colour back works the same
// way in reverse.
TEST_F(PreferencesTest, CaptionsTakeTheStoredColoursWithRedInTheLowByte)
{
    registry.writeInteger(key(), QStringLiteral("BackgroundColor"), 0x0000ff); // pure red: red is the low byte
    registry.writeInteger(key(), QStringLiteral("ActiveText"), 0x00ff00);
    registry.writeInteger(key(), QStringLiteral("GradientActive"), 0);
    const UserPreferences p = UserPreferenceStore::loadPreferences(registry, key());
    EXPECT_EQ(GradientCaption::fromValue(p.backgroundColor), QColor(255, 0, 0));
    // Blue (0, 0, 255) becomes 0xff0000, the mirror image of the red case above.
    EXPECT_EQ(GradientCaption::toValue(QColor(0, 0, 255)), 0xff0000u);
    GradientCaption caption(QStringLiteral("Quorvel"));
    UserCaption::apply(caption, p);
    // GradientActive stored as 0 turns the caption's gradient off.
    EXPECT_FALSE(caption.isGradientActive());
    EXPECT_EQ(caption.startColour(), QColor(255, 0, 0));
    EXPECT_EQ(caption.activeTextColour(), QColor(0, 255, 0));
    // No InactiveText value was written, and the caption gets black.
    EXPECT_EQ(caption.inactiveTextColour(), QColor(Qt::black));
}

// Loading keeps an out-of-range timeout exactly as stored. The window's box limits it, and OK
// saves the limited value together with the rest of the record.
TEST_F(PreferencesTest, TheWindowShowsStoresAndAppliesTheRecord)
{
    registry.writeInteger(key(), QStringLiteral("RunNameFormatVal"), 1);
    registry.writeInteger(key(), QStringLiteral("InactiveTimeLimit"), 10);
    session.preferences = UserPreferenceStore::loadPreferences(registry, key());
    EXPECT_EQ(session.preferences.inactiveTimeLimit, 10); // used as stored

    int applied = 0;
    TusrPrefsF window(session, registry);
    // The callback counts how often OK applies the preferences; a single OK gives a single call.
    window.setApplied([&] { ++applied; });
    EXPECT_TRUE(window.format(1)->isChecked());
    // The stored 10 is below the box's minimum, so the box shows 15.
    EXPECT_EQ(window.timeout()->value(), 15); // the box takes 15 to 999
    window.specialCaption()->setChecked(false);
    // Unchecking Special Caption changes the sample straight away, before OK.
    EXPECT_FALSE(window.sample()->isGradientActive()); // the sample follows at once
    window.okClick();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(registry.readInteger(key(), QStringLiteral("RunNameFormatVal")), 1);
    EXPECT_EQ(registry.readInteger(key(), QStringLiteral("InactiveTimeLimit")), 15);
    EXPECT_EQ(registry.readInteger(key(), QStringLiteral("GradientActive")), 0);
    // OK writes the whole record of eight values, not only the ones that changed.
    EXPECT_EQ(registry.valueNames(key()).size(), 8);
    EXPECT_FALSE(session.preferences.gradientActive);
}

// A colour dialog changes only the sample. While it is open the other colour buttons are disabled,
// and cancelling the window saves nothing.
TEST_F(PreferencesTest, ColourDialogsChangeOnlyTheSampleUntilOk)
{
    TusrPrefsF window(session, registry);
    std::optional<QColor> answer = QColor(0, 128, 0);
    bool othersDisabled = false;
    // Records, while the picker is open, whether buttons 0 and 2 are disabled. Nothing is stored
    // yet, so the picker starts from black.
    window.setColourPicker([&](const QColor &initial, QWidget *) {
        EXPECT_EQ(initial, QColor(Qt::black));
        othersDisabled = !window.colourButton(0)->isEnabled() && !window.colourButton(2)->isEnabled();
        return answer;
    });
    window.activeTextClick();
    EXPECT_TRUE(othersDisabled);
    EXPECT_EQ(window.sample()->activeTextColour(), QColor(0, 128, 0));
    // An empty optional plays the part of a cancelled dialog, and the sample colour stays as it
    // was.
    answer.reset(); // the dialog cancelled
    window.setColourPicker([&](const QColor &, QWidget *) { return answer; });
    window.inactiveTextClick();
    EXPECT_EQ(window.sample()->inactiveTextColour(), QColor(Qt::black));
    // All three colour buttons are enabled again once each dialog has returned.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window.colourButton(i)->isEnabled());
    window.reject(); // Cancel stores nothing
    EXPECT_FALSE(registry.keyExists(key()));
    EXPECT_EQ(session.preferences.activeText, 0u);
}

// Toggling Special Caption switches only the sample's gradient and leaves the colour buttons
// enabled. Tab moves through the controls in their on-screen order.
TEST_F(PreferencesTest, SpecialCaptionSwitchesOnlyTheSampleAndTabFollowsTheLayout)
{
    session.preferences.gradientActive = false;
    TusrPrefsF window(session, registry);
    window.show(); // children polished while the frame is unchecked stay enabled
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window.colourButton(i)->isEnabled()) << i;
    window.specialCaption()->setChecked(true);
    EXPECT_TRUE(window.sample()->isGradientActive());
    window.specialCaption()->setChecked(false);
    EXPECT_FALSE(window.sample()->isGradientActive());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window.colourButton(i)->isEnabled()) << i;

    // Tab goes through the controls in the order they are shown.
    QApplication::setActiveWindow(&window);
    window.specialCaption()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == window.specialCaption(); }));
    // On screen the colour buttons come in the order 1, 2, 0, so the tab order does not follow
    // their index.
    const QList<QWidget *> expected = {window.colourButton(1), window.colourButton(2), window.colourButton(0),
                                       window.timeout(), window.openCentre(), window.promptUser()};
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className() << " "
                                                     << QApplication::focusWidget()->metaObject()->className();
    }
}

// A typed timeout below 15 is refused with a warning that names both the typed value and the kept
// one. Enter or Tab then neither changes the value nor closes the window; 15 is accepted, and
// Enter presses OK.
TEST_F(PreferencesTest, ATimeoutBelowTheMinimumSaysWhyItIsRefused)
{
    ScriptedPromptService prompts;
    PromptService::setInstance(&prompts);
    session.preferences.inactiveTimeLimit = 40;
    TusrPrefsF window(session, registry);
    window.show();
    QApplication::setActiveWindow(&window);
    window.timeout()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == window.timeout(); }));

    // Enter on a number below 15: the last value stays, a warning says why, and
    // the Enter does not press OK.
    for (const char *typed : {"10", "7", "14"}) {
        // Counted before each try so that exactly one new warning can be required for each refused
        // value.
        const qsizetype before = prompts.asked().size();
        // Selecting everything makes the typed digits replace the whole value.
        window.timeout()->selectAll();
        QTest::keyClicks(window.timeout(), QString::fromLatin1(typed));
        QTest::keyClick(window.timeout(), Qt::Key_Return);
        EXPECT_EQ(window.timeout()->value(), 40) << typed;
        ASSERT_EQ(prompts.asked().size(), before + 1) << typed;
        const PromptRequest &warning = prompts.asked().last();
        EXPECT_EQ(warning.icon, PromptIcon::Warning);
        EXPECT_EQ(warning.text, QStringLiteral("%1 seconds is too short: the timeout must be at least 15 seconds. It stays at 40.")
                                    .arg(QString::fromLatin1(typed)));
        // The window is still open, so the refused Enter did not reach OK.
        EXPECT_TRUE(window.isVisible()) << typed;
    }

    // Leaving the box by Tab says the same.
    window.timeout()->selectAll();
    QTest::keyClicks(window.timeout(), QStringLiteral("3"));
    QTest::keyClick(window.timeout(), Qt::Key_Tab);
    EXPECT_EQ(window.timeout()->value(), 40);
    EXPECT_TRUE(prompts.asked().last().text.startsWith(QStringLiteral("3 seconds")));

    // 15 is taken, and Enter then presses OK as in any box of the window.
    const qsizetype before = prompts.asked().size();
    // Tab moved the focus away, so it is given back before the last entry.
    window.timeout()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == window.timeout(); }));
    window.timeout()->selectAll();
    QTest::keyClicks(window.timeout(), QStringLiteral("15"));
    QTest::keyClick(window.timeout(), Qt::Key_Return);
    // No new warning appears for 15, the minimum itself.
    EXPECT_EQ(prompts.asked().size(), before);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(registry.readInteger(key(), QStringLiteral("InactiveTimeLimit")), 15);
    PromptService::setInstance(nullptr);
}
