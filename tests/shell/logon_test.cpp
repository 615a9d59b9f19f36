// Logon and session admission on a real internal database.
#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/scriptedpromptservice.h"
#include "session/sessioncontext.h"
#include "shell/logonservice.h"
#include "shell/passwordchange.h"
#include "store/datamodules.h"
#include "store/passwordencoder.h"
#include "store/passwordrules.h"
#include "store/storeerror.h"
#include "shellfixture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSysInfo>

#include <ostream>
#include <string>

using namespace qv;

namespace {

// Before each test the fixture builds three access groups and six users. Its clock stands still at
// a fixed morning until a test advances it, so due times and password ages come out exact.
class LogonTest : public test::ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Rights are given in the order viewUsers, manageUsers, runReports, manageReports, as
        // addGroup assigns them. Sales allows one logon at a time and Admin two, while Frozen is
        // suspended as a whole group.
        addGroup(QStringLiteral("Sales"), 1, false, {true, false, true, false});
        addGroup(QStringLiteral("Admin"), 2, false, {true, true, true, true});
        addGroup(QStringLiteral("Frozen"), 1, true, {true, true, true, true});
        // The last argument is the user's own Suspended text. "True" suspends held, and blank,
        // whose value is empty, is also refused as suspended, as a later test shows. old's
        // password was changed decades before the clock's day and has expired, while the others
        // were changed 11 days before it.
        addUser(QStringLiteral("ann"), QStringLiteral("Sales"), QStringLiteral("secret1"), QStringLiteral("False"));
        addUser(QStringLiteral("O'Brien"), QStringLiteral("Admin"), QStringLiteral("pass word"), QStringLiteral("False"));
        addUser(QStringLiteral("held"), QStringLiteral("Sales"), QStringLiteral("secret1"), QStringLiteral("True"));
        addUser(QStringLiteral("blank"), QStringLiteral("Sales"), QStringLiteral("secret1"), QString());
        addUser(QStringLiteral("cold"), QStringLiteral("Frozen"), QStringLiteral("secret1"), QStringLiteral("False"));
        addUser(QStringLiteral("old"), QStringLiteral("Sales"), QStringLiteral("secret1"), QStringLiteral("False"), QDate(1980, 1, 1));
    }


    // Each helper opens its own cursor on the table, inserts a row and posts it, so the row is
    // stored before the test goes on.
    void addGroup(const QString &name, int limit, bool suspended, Rights rights)
    {
        TableCursor groups(data.ownSession, InternalTables::access());
        groups.open();
        groups.insert();
        groups[QStringLiteral("Access Group")].setString(name);
        groups[QStringLiteral("Description")].setString(name + QStringLiteral(" group"));
        groups[QStringLiteral("Max Password Days")].setInteger(60);
        groups[QStringLiteral("Min Password Days")].setInteger(7);
        groups[QStringLiteral("Max Current Logons")].setInteger(limit);
        groups[QStringLiteral("View Users")].setBoolean(rights.viewUsers);
        groups[QStringLiteral("Manage Users")].setBoolean(rights.manageUsers);
        groups[QStringLiteral("Run Reports")].setBoolean(rights.runReports);
        groups[QStringLiteral("Manage Reports")].setBoolean(rights.manageReports);
        groups[QStringLiteral("Suspended")].setBoolean(suspended);
        groups.post();
    }

    void addUser(const QString &name, const QString &group, const QString &password, const QString &suspended,
                 QDate changed = QDate(2026, 12, 1))
    {
        TableCursor users(data.ownSession, InternalTables::user());
        users.open();
        users.insert();
        users[QStringLiteral("User Name")].setString(name);
        // Passwords are stored in the form PasswordEncoder gives, the same form the checks in this
        // file compare against.
        users[QStringLiteral("Password")].setString(PasswordEncoder::encode(password));
        users[QStringLiteral("Access Group")].setString(group);
        users[QStringLiteral("Full Name")].setString(name + QStringLiteral(" Full"));
        users[QStringLiteral("Password Last Changed")].setDate(changed);
        users[QStringLiteral("Suspended")].setString(suspended);
        users.post();
    }

    // An empty user name makes a free row with no access group, and any other user is put in
    // Sales. The session start is set 600 seconds before the due time, and the returned number is
    // read from the posted row.
    int addSessionRow(const QString &user, const QDateTime &due)
    {
        TableCursor sessions(data.ownSession, InternalTables::session());
        sessions.open();
        sessions.insert();
        sessions[QStringLiteral("User Name")].setString(user);
        sessions[QStringLiteral("Access Group")].setString(user.isEmpty() ? QString() : QStringLiteral("Sales"));
        sessions[QStringLiteral("Session Start")].setDateTime(due.addSecs(-600));
        sessions[QStringLiteral("Next Update Due")].setDateTime(due);
        sessions.post();
        return sessions[QStringLiteral("Validation #")].asInteger();
    }

    // Counts the session rows whose User Name equals user exactly, so an empty user counts the
    // free rows.
    int sessionRows(const QString &user)
    {
        TableCursor sessions(data.ownSession, InternalTables::session());
        sessions.open();
        sessions.setFilter(filterEquals(QStringLiteral("User Name"), user));
        sessions.setFiltered(true);
        return sessions.recordCount();
    }

    // logon shares data and session with the fixture, so tests read each outcome from session and
    // the tables after attempt.
    ManualClock clock{QDateTime(QDate(2026, 12, 12), QTime(9, 0))};
    LogonService logon{data, session, clock};
};

} // namespace

TEST_F(LogonTest, ThreeBadAttemptsCloseTheWindow)
{
    using O = LogonService::Outcome;
    struct Step { const char *name; const char *password; O outcome; const char *caption; };
    const Step steps[] = {
        {"ann", "wrong", O::Refused, "Please check the Name and Password"},
        {"ANN", "secret1", O::Refused, "Last try. Check your Name and Password"}, // names compare exactly
        {"nobody", "secret1", O::Cancelled, ""},
    };
    // The first two failures are refused with captions, the second telling the user it is the last
    // try. The third closes the window with Cancelled and no caption. ANN fails against ann, so
    // names compare with case.
    for (const Step &step : steps) {
        const LogonService::Result result = logon.attempt(QString::fromLatin1(step.name), QString::fromLatin1(step.password));
        EXPECT_EQ(result.outcome, step.outcome) << step.name;
        EXPECT_EQ(result.caption, QString::fromLatin1(step.caption)) << step.name;
    }
    // There is one beep per failed attempt, and no session row is made for ann.
    EXPECT_EQ(prompts.beeps(), 3);
    EXPECT_EQ(sessionRows(QStringLiteral("ann")), 0);
}

TEST_F(LogonTest, SuspensionIsToldBeforeThePasswordAndTheNextFailureCloses)
{
    // Each user gets a fresh LogonService, so earlier failures do not carry over. The suspension
    // is reported even for a wrong password, and after it one more failure closes the window.
    for (const char *user : {"held", "blank", "cold"}) {
        LogonService fresh(data, session, clock);
        const LogonService::Result result = fresh.attempt(QString::fromLatin1(user), QStringLiteral("not even close"));
        EXPECT_EQ(result.caption, QStringLiteral("Sorry, your access rights have been suspended")) << user;
        EXPECT_EQ(fresh.attempt(QStringLiteral("ann"), QStringLiteral("wrong")).outcome, LogonService::Outcome::Cancelled) << user;
    }
    // A good attempt by anyone still logs on after a suspension.
    LogonService fresh(data, session, clock);
    fresh.attempt(QStringLiteral("held"), QStringLiteral("secret1"));
    EXPECT_EQ(fresh.attempt(QStringLiteral("ann"), QStringLiteral("secret1")).outcome, LogonService::Outcome::LoggedOn);
}

TEST_F(LogonTest, ASuccessfulLogonOwnsItsSessionRowAndFillsTheContext)
{
    // A free row that fell due a day ago is taken over, so the session number is that row's
    // Validation #. The password is typed with trailing blanks and still accepted, so those blanks
    // are cut before the compare.
    const int free = addSessionRow(QString(), clock.now().addSecs(-86400)); // a free row is reused
    const LogonService::Result result = logon.attempt(QStringLiteral("O'Brien"), QStringLiteral("pass word   "));
    ASSERT_EQ(result.outcome, LogonService::Outcome::LoggedOn) << result.caption.toStdString();
    EXPECT_EQ(session.sessionNumber, free);
    EXPECT_EQ(session.userName, QStringLiteral("O'Brien"));
    EXPECT_EQ(session.fullName, QStringLiteral("O'Brien Full"));
    EXPECT_EQ(session.accessGroup, QStringLiteral("Admin"));
    EXPECT_TRUE(session.rights.all());
    // The password was changed 11 days before the clock's day and lives 60 days, so 60 - 11 = 49.
    // Eleven days is past the 7-day minimum, so a change is allowed.
    EXPECT_EQ(session.passwordDaysLeft, 49);
    EXPECT_TRUE(session.mayChangePassword); // changed 11 days ago, at least 7 are needed
    // Admin and Frozen are the groups whose Manage Users right is set; Frozen is listed even
    // though it is suspended.
    EXPECT_EQ(session.manageUsersGroups.names(), (QStringList{"Admin", "Frozen"}));
    EXPECT_EQ(session.heartbeatCountdown, 4);

    TableCursor sessions(data.ownSession, InternalTables::session());
    sessions.open();
    ASSERT_TRUE(sessions.locate(QStringLiteral("Validation #"), free));
    EXPECT_EQ(sessions[QStringLiteral("User Name")].asString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(sessions[QStringLiteral("Access Group")].asString(), QStringLiteral("Admin"));
    // Taking the row sets its due time 120 seconds past the clock, and the timer table is filtered
    // to that one row.
    EXPECT_EQ(sessions[QStringLiteral("Next Update Due")].asDateTime(), clock.now().addSecs(120));
    EXPECT_EQ(data.SessTimerTbl.filter(), QStringLiteral("[Validation #] = %1").arg(free));
    TableCursor users(data.ownSession, InternalTables::user());
    users.open();
    ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("O'Brien")));
    // The user row's Not Used field records the session number, and the session's userNumber is
    // the user row's own Validation #.
    EXPECT_EQ(users[QStringLiteral("Not Used")].asInteger(), free);
    EXPECT_EQ(session.userNumber, users[QStringLiteral("Validation #")].asInteger());
}

TEST_F(LogonTest, AFreshFreeRowMayBelongToAnotherLogonAndIsLeftAlone)
{
    // A free row due 120 seconds ahead is treated as another logon in progress: a new row is made
    // for ann, and the free rows still number one.
    const int settingUp = addSessionRow(QString(), clock.now().addSecs(120)); // another workstation, mid-logon
    ASSERT_EQ(logon.attempt(QStringLiteral("ann"), QStringLiteral("secret1")).outcome, LogonService::Outcome::LoggedOn);
    EXPECT_NE(session.sessionNumber, settingUp);
    EXPECT_EQ(sessionRows(QString()), 1);
}

TEST_F(LogonTest, OfTwoFreeRowsTheStaleOneIsTakenAndTheFreshOneLeftAlone)
{
    const int stale = addSessionRow(QString(), clock.now().addSecs(-86400)); // left by a logon that died half-way
    const int settingUp = addSessionRow(QString(), clock.now().addSecs(120)); // another workstation, mid-logon
    const QDateTime settingUpDue = clock.now().addSecs(120);
    // After the 5000-second advance, both free rows are more than twenty minutes past due. Only
    // the one added first, which is also due the longest ago, is taken, and the other keeps its
    // empty User Name and the due time it was given.
    clock.advance(5000);
    ASSERT_EQ(logon.attempt(QStringLiteral("ann"), QStringLiteral("secret1")).outcome, LogonService::Outcome::LoggedOn);
    EXPECT_EQ(session.sessionNumber, stale);

    TableCursor sessions(data.ownSession, InternalTables::session());
    sessions.open();
    ASSERT_TRUE(sessions.locate(QStringLiteral("Validation #"), stale));
    EXPECT_EQ(sessions[QStringLiteral("User Name")].asString(), QStringLiteral("ann"));
    EXPECT_EQ(sessions[QStringLiteral("Next Update Due")].asDateTime(), clock.now().addSecs(120));
    ASSERT_TRUE(sessions.locate(QStringLiteral("Validation #"), settingUp));
    EXPECT_EQ(sessions[QStringLiteral("User Name")].asString(), QString());
    EXPECT_EQ(sessions[QStringLiteral("Next Update Due")].asDateTime(), settingUpDue);
    EXPECT_EQ(sessionRows(QString()), 1);
}

TEST_F(LogonTest, TheGroupsLimitWithDeadRowsAndTheExcessSessionWindow)
{
    // This row is 21 minutes overdue and is removed without reaching the callback, while the live
    // row due in 60 seconds counts against Sales' limit of one.
    addSessionRow(QStringLiteral("ann"), clock.now().addSecs(-21 * 60)); // dead: removed silently
    const int live = addSessionRow(QStringLiteral("ann"), clock.now().addSecs(60));
    int shown = 0;
    // The callback stands in for the excess-session window. It receives a cursor whose one record
    // is the live row, along with the group's limit and the count found.
    logon.setExcessSessions([&](TableCursor &sessions, int limit, int count) {
        ++shown;
        EXPECT_EQ(limit, 1);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(sessions.recordCount(), 1); // the dead row is already gone
    });
    EXPECT_EQ(logon.attempt(QStringLiteral("ann"), QStringLiteral("secret1")).caption,
              QStringLiteral("Sorry, you are only allowed 1 active session"));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(sessionRows(QStringLiteral("ann")), 1);

    // Ending the live session in the window lets the logon go on.
    logon.setExcessSessions([&](TableCursor &sessions, int, int) {
        ASSERT_TRUE(sessions.locate(QStringLiteral("Validation #"), live));
        sessions.remove();
    });
    EXPECT_EQ(logon.attempt(QStringLiteral("ann"), QStringLiteral("secret1")).outcome, LogonService::Outcome::LoggedOn);
    EXPECT_NE(session.sessionNumber, live);
}

//! A session row's "Next Update Due" this many minutes ago, on the logon's own
//! clock, and whether the logon's cleanup takes the row for dead.
struct OverdueRow
{
    int minutes;
    bool dead;
};

// Lets gtest print a parameter as its minutes late in test names and failure messages instead of
// raw bytes.
void PrintTo(const OverdueRow &row, std::ostream *out)
{
    *out << row.minutes << " minutes late";
}

class LogonOverdueTest : public LogonTest, public ::testing::WithParamInterface<OverdueRow>
{
};

TEST_P(LogonOverdueTest, ARowIsLiveUntilTwentyMinutesOverdueThenRemovedAndAFreeOneReused)
{
    const OverdueRow row = GetParam();
    // Both rows share one due time, so a single threshold decides for the user's row and the free
    // row together. Rows 5 and 19 minutes late stay live, while rows 21 and 25 minutes late are
    // dead.
    const QDateTime due = clock.now().addSecs(-qint64(row.minutes) * 60);
    const int own = addSessionRow(QStringLiteral("ann"), due);
    const int free = addSessionRow(QString(), due);
    int shown = 0;
    logon.setExcessSessions([&](TableCursor &, int, int count) {
        ++shown;
        EXPECT_EQ(count, 1);
    });
    const LogonService::Result result = logon.attempt(QStringLiteral("ann"), QStringLiteral("secret1"));

    TableCursor sessions(data.ownSession, InternalTables::session());
    sessions.open();
    // A dead own row is removed without reaching the callback, and the dead free row becomes the
    // new session. A live own row is counted and keeps its due time, and the refused logon leaves
    // the free row unused.
    if (row.dead) {
        EXPECT_EQ(result.outcome, LogonService::Outcome::LoggedOn);
        EXPECT_EQ(shown, 0) << "the dead row does not count against the limit";
        EXPECT_FALSE(sessions.locate(QStringLiteral("Validation #"), own)) << "the dead row is removed";
        EXPECT_EQ(session.sessionNumber, free) << "the dead free row is taken";
        EXPECT_EQ(sessionRows(QString()), 0);
    } else {
        EXPECT_EQ(result.caption, QStringLiteral("Sorry, you are only allowed 1 active session"));
        EXPECT_EQ(shown, 1) << "the overdue row still counts as a live session";
        ASSERT_TRUE(sessions.locate(QStringLiteral("Validation #"), own));
        EXPECT_EQ(sessions[QStringLiteral("Next Update Due")].asDateTime(), due);
        EXPECT_EQ(sessionRows(QString()), 1) << "the free row is left alone";
    }
}

INSTANTIATE_TEST_SUITE_P(DeadAfterTwentyMinutes, LogonOverdueTest,
                         ::testing::Values(OverdueRow{5, false}, OverdueRow{19, false}, OverdueRow{21, true},
                                           OverdueRow{25, true}),
                         [](const ::testing::TestParamInfo<OverdueRow> &info) {
                             return std::to_string(info.param.minutes) + "MinutesLate";
                         });

TEST_F(LogonTest, AnExpiredPasswordMustBeChangedFirst)
{
    int asked = 0;
    // The callback gets the expired user's row, and returning false refuses the logon with the
    // expired caption.
    logon.setPasswordChange([&](TableCursor &userRow) {
        ++asked;
        EXPECT_EQ(userRow[QStringLiteral("User Name")].asString(), QStringLiteral("old"));
        return false;
    });
    EXPECT_EQ(logon.attempt(QStringLiteral("old"), QStringLiteral("secret1")).caption,
              QStringLiteral("Your password has expired, please try again"));
    // This callback renews the password date to the clock's day on the row and returns true, after
    // which the logon succeeds. asked counts only the calls made to the first callback.
    logon.setPasswordChange([&](TableCursor &userRow) {
        userRow.edit();
        userRow[QStringLiteral("Password Last Changed")].setDate(clock.today());
        userRow.post();
        return true;
    });
    EXPECT_EQ(logon.attempt(QStringLiteral("old"), QStringLiteral("secret1")).outcome, LogonService::Outcome::LoggedOn);
    EXPECT_EQ(asked, 1);
    // The renewed password's life counts from today, and so does the wait before the next change.
    EXPECT_EQ(session.passwordDaysLeft, 60);
    EXPECT_FALSE(session.mayChangePassword);
}

TEST_F(LogonTest, EveryAttemptGoesToTheProgramLogWithoutThePassword)
{
    // installLogging sends messages to the returned file. The default handler is restored before
    // the file is read, so later messages do not go to it.
    const QString path = installLogging(QStringLiteral("logon-test"));
    LogonService logon(data, session, clock);
    logon.attempt(QStringLiteral("ann"), QStringLiteral("wrong9pw"));
    logon.attempt(QStringLiteral("ann"), QStringLiteral("secret1"));
    qInstallMessageHandler(nullptr);
    const QString log = test::readText(path);
    // Each log line names the host and the QUORVEL_HOME variable, so the expected text is read the
    // same way in order to match on any machine.
    const QString where = QStringLiteral("host \"%1\", QUORVEL_HOME \"%2\"")
                              .arg(QSysInfo::machineHostName(), qEnvironmentVariable("QUORVEL_HOME"));
    EXPECT_TRUE(log.contains(QStringLiteral("logon refused: name \"ann\", %1: Please check the Name and Password").arg(where)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("logon accepted: name \"ann\", %1: session %2").arg(where).arg(session.sessionNumber)))
        << log.toStdString();
    // Neither password appears anywhere in the log, for the refused attempt or the accepted one.
    EXPECT_FALSE(log.contains(QStringLiteral("wrong9pw")) || log.contains(QStringLiteral("secret1")));
    EXPECT_EQ(logon.failedAttempts(), 0); // the window keeps its own counter as before: a success clears it
}

TEST_F(LogonTest, AwkwardNamesArePlainDataToTheStore)
{
    // A quote-laden name, a wildcard, a 5000-character name, a non-ASCII name and an empty name
    // all get the ordinary refusal, so each is matched as a plain value. A fresh service per name
    // keeps the failure count from closing the window.
    for (const QString &name : {QStringLiteral("x' OR '1'='1"), QStringLiteral("ann*"), QString(5000, QLatin1Char('a')),
                                QStringLiteral("\u00e4nn"), QString()}) {
        LogonService fresh(data, session, clock);
        EXPECT_EQ(fresh.attempt(name, QStringLiteral("secret1")).caption, QStringLiteral("Please check the Name and Password"))
            << name.left(20).toStdString();
    }
}

TEST(PasswordRules, FirstFailingRuleWins)
{
    struct Case { const char *password; const char *message; };
    const Case cases[] = {
        {"abcdef", "password cannot be all letters"}, {"123456", "password cannot be all numbers"},
        {"ab1c2", "password length must be 6 or more"}, {"abcde     ", "password length must be 6 or more"},
        {"abc123", ""}, {"abc def", ""}, {"ABCDEF!", ""}, {" 12345", ""},
    };
    // "abcde     " fails on length rather than on being all letters, so trailing blanks are cut
    // and length is checked before content. A blank inside or in front, as in "abc def" and "
    // 12345", counts as a character and keeps a password from being all letters or all numbers.
    for (const Case &c : cases)
        EXPECT_EQ(PasswordRules::check(QString::fromLatin1(c.password)), QString::fromLatin1(c.message)) << c.password;
}

class PasswordChangeTest : public LogonTest
{
protected:
    // users stays on ann's row for each test, and PasswordChangeLogic works on that cursor.
    void SetUp() override
    {
        LogonTest::SetUp();
        users.open();
        ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
    }
    TableCursor users{data.ownSession, InternalTables::user()};
};

TEST_F(PasswordChangeTest, ThreeWrongExistingPasswordsEndWithNoChange)
{
    const QString before = users[QStringLiteral("Password")].asString();
    PasswordChangeLogic change(users, clock);
    const char *const expected[] = {"ERROR: password wrong (attempt 1 of 3)", "ERROR: password wrong (attempt 2 of 3)",
                                    "ERROR: too many attempts - press 'Ok' to exit with NO changes"};
    // The first two wrong passwords count up to 3 and the third reports too many attempts, but
    // none of them ends the window. The next OK click ends it as not accepted, even with the right
    // password.
    for (const char *message : expected) {
        const PasswordChangeLogic::Step step = change.okClick(QStringLiteral("wrong"), QStringLiteral("new1pass"), QStringLiteral("new1pass"));
        EXPECT_EQ(step.message, QString::fromLatin1(message));
        EXPECT_FALSE(step.ends);
    }
    // Even the right password now only ends the window, as cancelled.
    const PasswordChangeLogic::Step last = change.okClick(QStringLiteral("secret1"), QStringLiteral("new1pass"), QStringLiteral("new1pass"));
    EXPECT_TRUE(last.ends);
    EXPECT_FALSE(last.accepted);
    // refresh rereads the row, which shows the stored password unchanged.
    users.refresh();
    EXPECT_EQ(users[QStringLiteral("Password")].asString(), before);

    // Two wrong attempts do not stop a third, right one.
    PasswordChangeLogic second(users, clock);
    second.okClick(QStringLiteral("a"), QString(), QString());
    second.okClick(QStringLiteral("b"), QString(), QString());
    EXPECT_EQ(second.okClick(QStringLiteral("secret1"), QStringLiteral("new1pass"), QStringLiteral("new1pass")).message,
              QStringLiteral("New password accepted - press 'Ok' to continue"));
}

TEST_F(PasswordChangeTest, AChangeFailsWhenTheStoredPasswordChangedSinceItWasRead)
{
    TableCursor admin(data.ownSession, InternalTables::user());
    admin.open();
    // Runs change on a second cursor located on ann's row, between edit and post, to act as a
    // write from another session.
    const auto adminWrites = [&](const auto &change) {
        ASSERT_TRUE(admin.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
        admin.edit();
        change();
        admin.post();
    };
    // A logon elsewhere writes the row's other fields: the change still goes through.
    PasswordChangeLogic first(users, clock);
    // A write to Not Used made after first was built does not stop first's change, so only the
    // Password field is compared.
    adminWrites([&] { admin[QStringLiteral("Not Used")].setInteger(7); });
    EXPECT_TRUE(first.okClick(QStringLiteral("secret1"), QStringLiteral("new1pass"), QStringLiteral("new1pass")).message.startsWith(
        QStringLiteral("New password accepted")));

    // An administrator resets the password after it was read: the change is refused and the reset stays.
    PasswordChangeLogic second(users, clock);
    // second is built before the reset, while the stored password is new1pass, so the reset lands
    // between its creation and its OK click and the click fails.
    adminWrites([&] { admin[QStringLiteral("Password")].setString(PasswordEncoder::encode(QStringLiteral("reset1me"))); });
    const PasswordChangeLogic::Step step = second.okClick(QStringLiteral("new1pass"), QStringLiteral("new2pass"), QStringLiteral("new2pass"));
    EXPECT_EQ(step.message, QStringLiteral("ERROR: the password was changed meanwhile"));
    EXPECT_TRUE(step.changedMeanwhile);
    EXPECT_FALSE(step.ends || second.hasAccepted());
    ASSERT_TRUE(admin.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
    EXPECT_EQ(admin[QStringLiteral("Password")].asString(), PasswordEncoder::encode(QStringLiteral("reset1me")));
    // After the refusal, users holds the reset value, so the logic rereads the row it works on.
    EXPECT_EQ(users[QStringLiteral("Password")].asString(), PasswordEncoder::encode(QStringLiteral("reset1me"))); // read again
}

TEST_F(PasswordChangeTest, ANewPasswordPassesEveryCheckBeforeItIsStored)
{
    PasswordChangeLogic change(users, clock);
    struct Case { const char *newPassword; const char *check; const char *message; };
    const Case cases[] = {
        {"new1pass", "new1pasx", "ERROR: password and check are different"},
        {"secret1", "secret1", "ERROR: old/new passwords must be different"},
        {"secret1 ", "secret1  ", "ERROR: old/new passwords must be different"}, // trailing blanks do not count
        {"abcdefg", "abcdefg", "ERROR: password cannot be all letters"},
        {"new1pass ", "new1pass", "New password accepted - press 'Ok' to continue"},
    };
    // The cases run in order on one logic object, each with the right old password. "secret1 "
    // against "secret1  " gets the old/new message rather than the mismatch, so trailing blanks
    // are cut before both compares. The last case stores new1pass.
    for (const Case &c : cases)
        EXPECT_EQ(change.okClick(QStringLiteral("secret1"), QString::fromLatin1(c.newPassword), QString::fromLatin1(c.check)).message,
                  QString::fromLatin1(c.message));
    // Once a password is accepted, the next OK click ends the window as accepted, whatever the
    // fields hold.
    const PasswordChangeLogic::Step done = change.okClick(QString(), QString(), QString());
    EXPECT_TRUE(done.ends && done.accepted);
    TableCursor reader(data.ownSession, InternalTables::user());
    reader.open();
    ASSERT_TRUE(reader.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
    // The stored password is the encoded new one without its trailing blank, and its change date
    // is the clock's day.
    EXPECT_EQ(reader[QStringLiteral("Password")].asString(), PasswordEncoder::encode(QStringLiteral("new1pass")));
    EXPECT_EQ(reader[QStringLiteral("Password Last Changed")].asDate(), clock.today());
}
