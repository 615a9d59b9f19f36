/*
 * Checks the plain helpers of a user's session: the private group name and prefix made from the
 * user number, the key paths of stored settings, password age arithmetic, and ManageUsersGroupList
 * as an ordered list with no duplicates.
 */
#include "session/sessioncontext.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(SessionContext, PrivateGroupOfTheUser)
{
    SessionContext session;
    session.userNumber = 123;
    EXPECT_EQ(session.privateGroupName(), QStringLiteral("prv123"));
    // For user 123 the prefix is "prv12"; for user 7 it equals the full name "prv7".
    EXPECT_EQ(session.privateGroupPrefix(), QStringLiteral("prv12"));
    EXPECT_EQ(SessionContext::privateGroupLabel(), QStringLiteral("PRIVATE"));
    // Any name beginning with the prefix is private, case for case: "prv125" and "prv12x" count,
    // while "prv1" is too short and "PRV123" differs in case.
    for (const char *group : {"prv123", "prv12", "prv125", "prv12x"})
        EXPECT_TRUE(session.isPrivateGroup(QString::fromLatin1(group))) << group;
    for (const char *group : {"prv1", "PRV123", "Sales", ""})
        EXPECT_FALSE(session.isPrivateGroup(QString::fromLatin1(group))) << group;
    session.userNumber = 7;
    EXPECT_EQ(session.privateGroupPrefix(), QStringLiteral("prv7"));
    // Key paths are backslash-separated, and the user's keys carry the user number.
    EXPECT_EQ(session.userKey(), QStringLiteral("\\Software\\Quorvel\\U7"));
    EXPECT_EQ(session.preferencesKey(), QStringLiteral("\\Software\\Quorvel\\U7\\User Preferences"));
    EXPECT_EQ(SessionContext::constantsKey(), QStringLiteral("\\Software\\Quorvel\\Report Constants"));
    EXPECT_EQ(SessionContext::databasePasswordsKey(), QStringLiteral("\\Software\\Quorvel\\Database Passwords"));
}

TEST(SessionContext, PasswordDays)
{
    const QDate today(2026, 12, 12);
    // Days left are the limit less the days since the change: changed 10 days ago with a 60-day
    // limit leaves 50.
    EXPECT_EQ(SessionContext::daysLeft(today.addDays(-10), 60, today), 50);
    EXPECT_EQ(SessionContext::daysLeft(today.addDays(-60), 60, today), 0);
    EXPECT_EQ(SessionContext::daysLeft(QDate(1980, 1, 1), 60, today), 0); // never below 0
    // A change is allowed once at least the minimum number of days have passed: 6 of 7 is too
    // soon, 7 is enough, and a minimum of 0 allows it on the same day.
    EXPECT_FALSE(SessionContext::mayChange(today.addDays(-6), 7, today));
    EXPECT_TRUE(SessionContext::mayChange(today.addDays(-7), 7, today));
    EXPECT_TRUE(SessionContext::mayChange(today, 0, today));
}

TEST(ManageUsersGroupList, KeepsEveryNameOnceAndComparesExactly)
{
    ManageUsersGroupList list;
    EXPECT_EQ(list.count(), 0);
    list.add(QStringLiteral("Admin"));
    list.add(QStringLiteral("Admin"));
    // Adding an exact duplicate does nothing, while a name differing only in case is kept as a
    // separate entry.
    list.add(QStringLiteral("admin"));
    EXPECT_EQ(list.count(), 2);
    EXPECT_TRUE(list.contains(QStringLiteral("Admin")));
    EXPECT_FALSE(list.contains(QStringLiteral("ADMIN")));
    // Removal also matches exactly, so only "admin" goes.
    list.remove(QStringLiteral("admin"));
    EXPECT_EQ(list.names(), QStringList{QStringLiteral("Admin")});

    // Far more groups than announced: every one is kept, once, in the order added.
    QStringList expected{QStringLiteral("Admin")};
    for (int i = 0; i < 100; ++i) {
        const QString name = QStringLiteral("G%1").arg(i);
        list.add(name);
        list.add(name);
        expected << name;
    }
    EXPECT_EQ(list.names(), expected);
    for (const QString &name : expected)
        EXPECT_TRUE(list.contains(name)) << name.toStdString();

    // After clear the list is empty and takes new names again.
    list.clear(); // the session ends, or a fresh logon starts the list again
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.contains(QStringLiteral("Admin")));
    list.add(QStringLiteral("Sales"));
    EXPECT_EQ(list.names(), QStringList{QStringLiteral("Sales")});
}
