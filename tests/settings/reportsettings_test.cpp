// Fiscal constants, report headers and database password aliases as the registry keeps them.
#include "platform/registry.h"
#include "session/sessioncontext.h"
#include "settings/reportsettings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

using namespace qv;

namespace {

// Each test gets a Registry on a file in the scratch folder and the key names that SessionContext
// gives, so the tests use the same keys the program reads.
class ReportSettingsStore : public ::testing::Test
{
protected:
    const QString constants = SessionContext::constantsKey();
    const QString aliases = SessionContext::databasePasswordsKey();
    Registry registry{test::scratchDir() + QStringLiteral("/registry.txt")};
};

} // namespace

TEST_F(ReportSettingsStore, ConstantsLoadWithTheirDefaultsAndThe1990Fallback)
{
    // No key (a fresh installation): the per-value defaults and the 1990 quarters,
    // which pass the window's own checks.
    reportConstantsT c = ReportSettings::loadConstants(registry);
    EXPECT_EQ(c.quarterStarts, (std::array<QDate, 4>{QDate(1990, 1, 1), QDate(1990, 4, 1), QDate(1990, 7, 1), QDate(1990, 10, 1)}));
    EXPECT_EQ(c.quarterTitles, (std::array<QString, 4>{QStringLiteral("1st Qtr"), QStringLiteral("2nd Qtr"), QStringLiteral("3rd Qtr"), QStringLiteral("4th Qtr")}));
    EXPECT_EQ(c.halfTitles, (std::array<QString, 2>{QStringLiteral("First Half"), QStringLiteral("Second Half")}));
    EXPECT_EQ(c.splitYearSeparator, QStringLiteral("/"));
    EXPECT_EQ(c.fullYearFormat, 0);
    EXPECT_EQ(c.splitYearFormat, 0);
    EXPECT_EQ(c.validate(), QString());
    EXPECT_FALSE(registry.keyExists(constants)); // reading creates nothing

    // Only OwnQuarter1 is stored, as a string with text after the number. Its leading 36708 is
    // read as a day count and gives the date the test expects. The quarters with nothing stored
    // read as day zero of that count, while titles, halves and separator keep their defaults.
    registry.writeString(constants, QStringLiteral("OwnQuarter1"), QStringLiteral("36708 and more"));
    c = ReportSettings::loadConstants(registry);
    EXPECT_EQ(c.quarterStarts[0], QDate(2000, 7, 1));
    EXPECT_EQ(c.quarterStarts[1], QDate(1899, 12, 30));
    EXPECT_EQ(c.quarterTitles[3], QStringLiteral("4th Qtr"));
    EXPECT_EQ(c.halfTitles[1], QStringLiteral("Second Half"));
    EXPECT_EQ(c.splitYearSeparator, QStringLiteral("/"));

    // A single quarter stored as an integer instead of a string makes all four starts fall back to
    // the 1990 set, not just that one.
    registry.writeInteger(constants, QStringLiteral("OwnQuarter3"), 36708); // another kind
    c = ReportSettings::loadConstants(registry);
    EXPECT_EQ(c.quarterStarts, (std::array<QDate, 4>{QDate(1990, 1, 1), QDate(1990, 4, 1), QDate(1990, 7, 1), QDate(1990, 10, 1)}));
}

TEST_F(ReportSettingsStore, HeadersReadAsStoredAndAValueOfAnotherKindAsEmpty)
{
    EXPECT_EQ(ReportSettings::loadHeaders(registry), reportHeadersT()); // no key: all empty
    reportHeadersT h;
    for (int i = 0; i < 9; ++i)
        h.headers[size_t(i)] = QStringLiteral("Header \"%1\" $RunDate").arg(i + 1);
    h.companyName = QStringLiteral("O'Neil & Sons");
    // The headers hold quotes and a dollar sign, and the company name holds an apostrophe and an
    // ampersand, to show that they come back as written.
    EXPECT_TRUE(ReportSettings::saveHeaders(registry, h));
    EXPECT_EQ(ReportSettings::loadHeaders(registry), h);
    // The company name is saved under the $CoNameText value of the constants key, beside the
    // fiscal constants.
    EXPECT_EQ(registry.readString(constants, QStringLiteral("$CoNameText")), QStringLiteral("O'Neil & Sons"));
    // An integer under a header's value name reads as an empty header rather than a number turned
    // into text.
    registry.writeInteger(constants, QStringLiteral("Header2Text"), 5);
    EXPECT_TRUE(ReportSettings::loadHeaders(registry).headers[1].isEmpty());
}

TEST_F(ReportSettingsStore, AliasesLoadInTheirSavedOrder)
{
    // The number before the comma sets the order: Stock is saved second but loads first. Stock is
    // saved with false as the second scramble argument, and it then gives no password, while
    // Sales, saved with true, gives its own.
    registry.writeString(aliases, QStringLiteral("01,Sales"), PasswordScrambler::scramble(QStringLiteral("s3cret"), true, 1));
    registry.writeString(aliases, QStringLiteral("00,Stock"), PasswordScrambler::scramble(QStringLiteral("st0ck"), false, 2));
    // A string that does not unscramble loads as Damaged, and a value of integer kind loads as
    // NotSet; both stay in the list.
    registry.writeString(aliases, QStringLiteral("02,Broken"), QStringLiteral("\u00fa\u00fa\u00fa\u00fa"));
    registry.writeInteger(aliases, QStringLiteral("03,Odd"), 7);
    dbPwrdFolderT folder;
    ReportSettings::loadAliases(registry, folder);
    ASSERT_EQ(folder.count(), 4);
    EXPECT_EQ(folder.aliasName(0), QStringLiteral("Stock"));
    EXPECT_EQ(folder.aliasName(1), QStringLiteral("Sales"));
    EXPECT_EQ(folder.aliases[2].status, dbPasswordT::Damaged);
    EXPECT_EQ(folder.aliases[3].status, dbPasswordT::NotSet);
    EXPECT_EQ(folder.aliasPassword(QStringLiteral("Sales")), QStringLiteral("s3cret"));
    EXPECT_EQ(folder.aliasPassword(QStringLiteral("Stock")), QString());

    // Sixty more names, numbered 10 to 69 with two digits, make 64 under the key, yet the loaded
    // list stops at 50.
    for (int i = 0; i < 60; ++i)
        registry.writeString(aliases, QStringLiteral("%1,A%1").arg(i + 10, 2, 10, QLatin1Char('0')), QString());
    ReportSettings::loadAliases(registry, folder);
    EXPECT_EQ(folder.count(), 50);
}

namespace {

// Lets this process write no file beyond \a bytes, as a nearly full disk would,
// until it goes out of scope.
class FileSizeLimit
{
public:
    // getrlimit saves the current limit for the destructor to restore. Only the soft limit is
    // lowered, and m_ok records whether setrlimit took it, which the test asserts before relying
    // on the limit.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // With SIGXFSZ ignored, a write past the limit fails with an error that the code under
        // test can see, instead of the signal ending the test process.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN); // a failed write instead of the signal
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Restores the file size limit first and the saved signal handler after it.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
    bool m_ok = false;
};

QStringList namesOf(const dbPwrdFolderT &folder)
{
    QStringList names;
    for (const dbPasswordT &alias : folder.aliases)
        names << alias.name;
    return names;
}

} // namespace

TEST_F(ReportSettingsStore, AFailedSaveLeavesTheOldAliasListWhole)
{
    dbPwrdFolderT old;
    for (int i = 0; i < 5; ++i)
        old.aliases.append({QStringLiteral("Old%1").arg(i), PasswordScrambler::scramble(QStringLiteral("pw%1").arg(i), true, 1), true,
                            dbPasswordT::Set});
    ASSERT_TRUE(ReportSettings::saveAliases(registry, old));
    const qint64 oldSize = QFileInfo(registry.filePath()).size();

    // Longer names make the new file larger than the old one: the limit lets
    // the old list be written again, but never the whole new one.
    dbPwrdFolderT changed;
    for (int i = 0; i < 8; ++i)
        changed.aliases.append({QStringLiteral("A much longer alias name %1").arg(i), old.aliases[0].scrambled, true, dbPasswordT::Set});
    bool saved = true;
    {
        // The limit is the old file's size plus 40 bytes, which is enough to rewrite the five old
        // aliases but too little for eight longer names.
        FileSizeLimit limit(rlim_t(oldSize + 40));
        ASSERT_TRUE(limit.ok());
        saved = ReportSettings::saveAliases(registry, changed);
    }
    // The inner block has already restored the limit, so the checks and rereads below are not cut
    // short by it.
    EXPECT_FALSE(saved);
    dbPwrdFolderT reread;
    // A new Registry on the same path reads what is on disk, so the check does not rest on state
    // held by registry. The password of Old4 shows that the old scrambled values survived along
    // with the names.
    ReportSettings::loadAliases(Registry(registry.filePath()), reread);
    EXPECT_EQ(namesOf(reread), namesOf(old));
    EXPECT_EQ(reread.aliasPassword(QStringLiteral("Old4")), QStringLiteral("pw4"));

    // With room on the disk the new list replaces the old one whole.
    ASSERT_TRUE(ReportSettings::saveAliases(registry, changed));
    ReportSettings::loadAliases(Registry(registry.filePath()), reread);
    EXPECT_EQ(namesOf(reread), namesOf(changed));
}
