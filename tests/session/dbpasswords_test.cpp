/*
 * Checks the database password scrambler and the folder of alias passwords. Random passwords must
 * survive scramble and unscramble whatever the filler value, with a bounded output length and
 * character range; long passwords come back cut, and edited or odd texts are reported Damaged. The
 * folder gives a password only for the first alias whose name matches exactly and that is enabled
 * and sound.
 */
#include "session/dbpasswords.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace qv;

TEST(PasswordScrambler, EveryScrambledTextGivesBackItsPasswordWhateverTheFiller)
{
    // A fixed seed makes the 2000 rounds the same on every run, so a failure reproduces.
    QRandomGenerator random(12345);
    // The pool mixes quotes, backslash, comma and slash with characters that take two and three
    // bytes in UTF-8.
    const QString pool = QStringLiteral("abcXYZ019 !\"'%\\,/\u00e9\u20ac");
    for (int round = 0; round < 2000; ++round) {
        QString password;
        // bounded's upper limit is exclusive, so lengths run 0 to 40, covering both empty
        // passwords and ones longer than the cut.
        const int length = int(random.bounded(0, 41));
        for (int i = 0; i < length; ++i)
            password += pool.at(int(random.bounded(int(pool.size()))));
        const bool enabled = random.bounded(2) == 1;
        // The third argument is a random filler value; the checks below must hold for any of them.
        const QString text = PasswordScrambler::scramble(password, enabled, random.generate());
        ASSERT_LE(text.size(), 50);
        for (QChar c : text)
            ASSERT_TRUE(c.unicode() >= 1 && c.unicode() <= 250) << int(c.unicode());
        const PasswordScrambler::Unscrambled back = PasswordScrambler::unscramble(text);
        // The expected value is the cut byte form decoded back, so a 40-character password is
        // compared with its kept part.
        const QString expected = QString::fromUtf8(PasswordScrambler::passwordBytes(password));
        ASSERT_EQ(back.password, expected) << password.toStdString();
        ASSERT_EQ(back.enabled, enabled);
        // An empty password scrambles to a text that reads back as NotSet, not Set.
        ASSERT_EQ(back.status, expected.isEmpty() ? dbPasswordT::NotSet : dbPasswordT::Set);
    }
}

TEST(PasswordScrambler, LongPasswordsAreCutAndBrokenTextsAreDamaged)
{
    const QString forty(40, QLatin1Char('k'));
    // 40 one-byte characters come back as 35, so at most 35 bytes are kept.
    EXPECT_EQ(PasswordScrambler::unscramble(PasswordScrambler::scramble(forty, true, 7)).password, QString(35, QLatin1Char('k')));
    // Never half a character: 18 two-byte characters make 36 bytes, so 17 are kept.
    EXPECT_EQ(PasswordScrambler::passwordBytes(QString(18, QChar(0xe9))).size(), 34);

    const QString text = PasswordScrambler::scramble(QStringLiteral("secret"), true, 99);
    QString edited = text;
    // The first character is moved by one, stepping down from 250 instead of up, so the text stays
    // within 1 to 250.
    edited[0] = QChar(char16_t(edited[0].unicode() == 250 ? 249 : edited[0].unicode() + 1)); // a filler byte changes
    EXPECT_EQ(PasswordScrambler::unscramble(edited).status, dbPasswordT::Damaged);
    // An empty text is NotSet, whereas a non-empty text that does not unscramble is Damaged.
    EXPECT_EQ(PasswordScrambler::unscramble(QString()).status, dbPasswordT::NotSet);
    EXPECT_EQ(PasswordScrambler::unscramble(QStringLiteral("\u00fa\u00fa\u00fa\u00fa\u00fa\u00fa\u00fa\u00fa\u00fa\u00fa")).status,
              dbPasswordT::Damaged);
    EXPECT_EQ(dbPasswordT::statusText(dbPasswordT::Damaged), QStringLiteral("Error - set but damaged"));
}

TEST(DbPasswordFolder, OnlyTheFirstEnabledSoundAliasGivesItsPassword)
{
    dbPwrdFolderT folder;
    // Every alias made here gets its status from unscrambling its own text, so all are sound
    // except the hand-made Broken one.
    const auto alias = [](const QString &name, const QString &password, bool enabled) {
        const QString text = PasswordScrambler::scramble(password, enabled, 5);
        return dbPasswordT{name, text, enabled, PasswordScrambler::unscramble(text).status};
    };
    folder.aliases = {alias(QStringLiteral("Sales"), QStringLiteral("s1"), true), alias(QStringLiteral("Sales"), QStringLiteral("s2"), true),
                      alias(QStringLiteral("Stock"), QStringLiteral("k1"), false),
                      dbPasswordT{QStringLiteral("Broken"), QStringLiteral("\u00fa\u00fa\u00fa"), true, dbPasswordT::Damaged}};
    // Of the two "Sales" aliases the first wins; the name must match case for case, a disabled
    // alias gives nothing, and neither does a damaged one.
    EXPECT_EQ(folder.aliasPassword(QStringLiteral("Sales")), QStringLiteral("s1"));
    EXPECT_EQ(folder.aliasPassword(QStringLiteral("sales")), QString());
    EXPECT_EQ(folder.aliasPassword(QStringLiteral("Stock")), QString());
    EXPECT_EQ(folder.aliasPassword(QStringLiteral("Broken")), QString());
    // aliasName counts from 0: index 2 is the third alias, and index 4 is past the four entries,
    // giving an empty string.
    EXPECT_EQ(folder.aliasName(2), QStringLiteral("Stock"));
    EXPECT_EQ(folder.aliasName(4), QString());
}
