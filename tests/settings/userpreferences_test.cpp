// A user's preferences as the registry keeps them.
#include "platform/registry.h"
#include "settings/userpreferences.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// SetUp gives the session user number 7 before any test calls key(), which asks the session for
// its preferences key.
class PreferenceStore : public ::testing::Test
{
protected:
    void SetUp() override { session.userNumber = 7; }
    QString key() const { return session.preferencesKey(); }

    Registry registry{test::scratchDir() + QStringLiteral("/registry.txt")};
    SessionContext session;
};

} // namespace

TEST_F(PreferenceStore, DefaultsForAUserWhoNeverSavedAny)
{
    // With nothing stored, each field keeps its default: 30 for the inactive limit, format 2,
    // 16777215 for the background and 0 for the active text.
    const UserPreferences p = UserPreferenceStore::loadPreferences(registry, key());
    EXPECT_EQ(p.inactiveTimeLimit, 30);
    EXPECT_EQ(p.runNameFormatVal, 2);
    EXPECT_FALSE(p.promptForRunName);
    EXPECT_FALSE(p.openReportCentre);
    EXPECT_TRUE(p.gradientActive);
    EXPECT_EQ(p.backgroundColor, 16777215u);
    EXPECT_EQ(p.activeText, 0u);
}

TEST_F(PreferenceStore, StoredValuesOfTheRightKindReplaceTheDefaults)
{
    struct Case { qint32 stored; int read; };
    // Stored values of 5 and -1 read as the default 2, while 1 and 0 are kept, so a format outside
    // that range falls back rather than passing through.
    for (const Case c : {Case{5, 2}, Case{-1, 2}, Case{1, 1}, Case{0, 0}}) {
        registry.writeInteger(key(), QStringLiteral("RunNameFormatVal"), c.stored);
        EXPECT_EQ(UserPreferenceStore::loadPreferences(registry, key()).runNameFormatVal, c.read) << c.stored;
    }
    // Each value is judged by its kind: the string "90" is skipped and 30 is kept, while integers
    // replace the defaults, with 1 reading as true for a flag.
    registry.writeString(key(), QStringLiteral("InactiveTimeLimit"), QStringLiteral("90")); // a string: ignored
    registry.writeInteger(key(), QStringLiteral("OpenReportCentre"), 1);
    registry.writeInteger(key(), QStringLiteral("BackgroundColor"), 0x0000ff); // pure red: red is the low byte
    const UserPreferences p = UserPreferenceStore::loadPreferences(registry, key());
    EXPECT_EQ(p.inactiveTimeLimit, 30);
    EXPECT_TRUE(p.openReportCentre);
    EXPECT_EQ(p.backgroundColor, 0x0000ffu);
}

TEST_F(PreferenceStore, SavedPreferencesReadBackAsSaved)
{
    UserPreferences saved;
    saved.gradientActive = false;
    saved.backgroundColor = 0x123456;
    saved.activeText = 0xff;
    saved.inactiveText = 0xff00;
    saved.inactiveTimeLimit = 120;
    saved.openReportCentre = true;
    saved.promptForRunName = true;
    saved.runNameFormatVal = 0;
    EXPECT_TRUE(UserPreferenceStore::savePreferences(registry, key(), saved));
    // Saving writes one value for each of the eight fields, all of integer kind, booleans
    // included.
    EXPECT_EQ(registry.valueNames(key()).size(), 8);
    for (const QString &name : registry.valueNames(key()))
        EXPECT_EQ(registry.valueKind(key(), name), RegistryValueKind::Integer) << name.toStdString();
    const UserPreferences read = UserPreferenceStore::loadPreferences(registry, key());
    EXPECT_FALSE(read.gradientActive);
    EXPECT_EQ(read.backgroundColor, 0x123456u);
    EXPECT_EQ(read.activeText, 0xffu);
    EXPECT_EQ(read.inactiveText, 0xff00u);
    EXPECT_EQ(read.inactiveTimeLimit, 120);
    EXPECT_TRUE(read.openReportCentre);
    EXPECT_TRUE(read.promptForRunName);
    EXPECT_EQ(read.runNameFormatVal, 0);
}
