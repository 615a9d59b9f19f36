// The edits of the database alias list, as the alias window and quorvelctl make them.
#include "settings/aliaslisteditor.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Builds a folder of count aliases named A0, A1 and so on. Each is enabled, marked NotSet and
// holds the scramble of an empty password, so every test starts from a known list.
dbPwrdFolderT folderOf(int count)
{
    dbPwrdFolderT folder;
    for (int i = 0; i < count; ++i)
        folder.aliases.append({QStringLiteral("A%1").arg(i), PasswordScrambler::scramble(QString(), true, 1), true, dbPasswordT::NotSet});
    return folder;
}

} // namespace

TEST(AliasListEditor, NamesAreTrimmedAndNeverBlank)
{
    AliasListEditor editor(folderOf(1));
    struct Case { const char *name; const char *refusal; const char *stored; };
    const Case cases[] = {
        {"  Stock  ", "", "Stock"},
        {"   ", "Sorry, blank entries not allowed", nullptr},
        {"", "Sorry, blank entries not allowed", nullptr},
    };
    // Each case runs add and then rename on alias 0 with the same name, so both paths keep one
    // rule: surrounding blanks are cut, and a name that is empty after the cut is refused with the
    // same text.
    for (const Case &c : cases) {
        const int before = editor.count();
        EXPECT_EQ(editor.add(QString::fromLatin1(c.name)), QString::fromLatin1(c.refusal)) << c.name;
        // The count grows by one only when the case stores a name; a refused add leaves the list
        // as it was.
        EXPECT_EQ(editor.count(), before + (c.stored ? 1 : 0)) << c.name;
        if (c.stored) {
            EXPECT_EQ(editor.alias(editor.count() - 1).name, QString::fromLatin1(c.stored));
            EXPECT_EQ(editor.alias(editor.count() - 1).status, dbPasswordT::NotSet); // added without a password
            EXPECT_TRUE(editor.alias(editor.count() - 1).enabled);
        }
        // The first case renames A0 to Stock while the added alias is also named Stock, and
        // neither call refuses, so equal names are allowed. The two blank renames that follow are
        // refused and leave Stock in place, as the check after the loop shows.
        EXPECT_EQ(editor.rename(0, QString::fromLatin1(c.name)), QString::fromLatin1(c.refusal)) << c.name;
    }
    EXPECT_EQ(editor.alias(0).name, QStringLiteral("Stock"));
}

TEST(AliasListEditor, FiftyAliasesAreTheMost)
{
    // 49 aliases plus the one added here make 50. addRefusal lets a caller learn of the limit
    // before asking for a name, and add gives the same text once the limit is reached.
    AliasListEditor editor(folderOf(49));
    EXPECT_TRUE(editor.addRefusal().isEmpty());
    EXPECT_TRUE(editor.add(QStringLiteral("Last")).isEmpty());
    EXPECT_EQ(editor.addRefusal(), QStringLiteral("Sorry, entry max (50) reached"));
    EXPECT_EQ(editor.add(QStringLiteral("More")), QStringLiteral("Sorry, entry max (50) reached"));
    EXPECT_EQ(editor.count(), 50);
}

TEST(AliasListEditor, APasswordIsTypedTwiceAndKeptScrambledWithTheEnabledFlag)
{
    AliasListEditor editor(folderOf(1));
    struct Case { const char *first; const char *second; const char *refusal; };
    const Case cases[] = {
        {"abc", "abd", "Sorry, passwords must be the same"},
        {"  ", "", "Sorry, password cannot be blank"},
        {"abc", " abc ", ""},
    };
    // The blank case compares "  " with "", which match only after trimming, so trimming comes
    // before the blank and equality checks. The third case stores "abc" from " abc ".
    for (const Case &c : cases)
        EXPECT_EQ(editor.setPassword(0, QString::fromLatin1(c.first), QString::fromLatin1(c.second)), QString::fromLatin1(c.refusal))
            << c.first;
    EXPECT_EQ(editor.folder().aliasPassword(QStringLiteral("A0")), QStringLiteral("abc"));

    // The stored form keeps 35 UTF-8 bytes: a password that would be cut is refused, not shortened.
    const QString tooLong = QStringLiteral("Sorry, password too long: at most 35 bytes (letters such as \u00e9 take two)");
    struct Length { QString password; bool accepted; };
    const Length lengths[] = {
        {QString(20, QChar(0xe9)), false},                      // 20 characters, 40 bytes
        {QString(18, QChar(0xe9)), false},                      // 36 bytes
        {QString(17, QChar(0xe9)) + QLatin1Char('x'), true},    // 35 bytes
        {QString(36, QLatin1Char('x')), false},
        {QString(35, QLatin1Char('x')), true},
        {QString(8, QChar(0x20ac)) + QStringLiteral("\U0001F600"), true}, // 24 + 4 bytes
    };
    // A refused password must leave the stored one as it was, so each row compares against the
    // password read just before the call. In UTF-8 each é takes two bytes, so 18 of them make 36
    // and 17 plus one x make 35. Each euro sign takes three bytes, so eight of them make 24, and
    // the emoji adds four, 28 in all.
    for (const Length &l : lengths) {
        const QString previous = editor.folder().aliasPassword(QStringLiteral("A0"));
        EXPECT_EQ(editor.setPassword(0, l.password, l.password), l.accepted ? QString() : tooLong) << l.password.toStdString();
        EXPECT_EQ(editor.folder().aliasPassword(QStringLiteral("A0")), l.accepted ? l.password : previous) << l.password.toStdString();
    }
    ASSERT_TRUE(editor.setPassword(0, QStringLiteral("abc"), QStringLiteral("abc")).isEmpty());
    EXPECT_EQ(editor.alias(0).status, dbPasswordT::Set);
    EXPECT_EQ(editor.folder().aliasPassword(QStringLiteral("A0")), QStringLiteral("abc"));

    // Disabled, the alias keeps its password but gives none to runs.
    editor.setEnabled(0, false);
    EXPECT_FALSE(editor.alias(0).enabled);
    EXPECT_EQ(editor.alias(0).status, dbPasswordT::Set);
    // aliasPassword gives an empty string for a disabled alias while its status stays Set, so the
    // scramble is kept and comes back unchanged on re-enabling.
    EXPECT_EQ(editor.folder().aliasPassword(QStringLiteral("A0")), QString());
    editor.setEnabled(0, true);
    EXPECT_EQ(editor.folder().aliasPassword(QStringLiteral("A0")), QStringLiteral("abc"));
}

TEST(AliasListEditor, MovesAndRemovesKeepTheOrder)
{
    AliasListEditor editor(folderOf(3));
    const auto names = [&] {
        QStringList list;
        for (int i = 0; i < editor.count(); ++i)
            list << editor.alias(i).name;
        return list;
    };
    // move takes a source and a destination index: moving the last alias to 0 shifts the others
    // down by one. An index out of range on either side leaves the order untouched.
    editor.move(2, 0);
    EXPECT_EQ(names(), (QStringList{"A2", "A0", "A1"}));
    editor.move(0, 3); // past the end: nothing moves
    editor.move(-1, 1);
    EXPECT_EQ(names(), (QStringList{"A2", "A0", "A1"}));
    // remove(1) drops A0, which sits in the middle after the move, and keeps the others in order.
    editor.remove(1);
    EXPECT_EQ(names(), (QStringList{"A2", "A1"}));
}
