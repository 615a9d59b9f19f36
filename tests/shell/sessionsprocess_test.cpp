// Sessions across real program runs on one internal database: a kill from
// another process, and a crashed copy's row found dead by a later logon.
#include "store/storesession.h"
#include "store/tablecursor.h"
#include "support/pgserver.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#ifndef QV_STORE_BACKEND_PG
// A build that does not define the macro gets 0, and SetUp passes this value to
// sharedScratchLocation to choose where the shared database lives.
#define QV_STORE_BACKEND_PG 0 // the SQLite run of this suite
#endif

using namespace qv;

namespace {

// Each test starts with one database that ws1 created and that both ws1 and ws2 point at, while
// the fixture opens the same database as a further client, so it can read and delete session rows
// behind the programs' backs.
class SessionsAcrossProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        m_location = test::sharedScratchLocation(QV_STORE_BACKEND_PG, &error);
        ASSERT_FALSE(m_location.isEmpty()) << error.toStdString();
        // The database is created first, so the set-location and passwd calls after it have one to
        // act on. The last two lines fed to passwd are the password that logOn types at the logon
        // prompt, so the two strings must change together.
        ASSERT_EQ(ctl(QStringLiteral("ws1"), {QStringLiteral("data"), QStringLiteral("create"), m_location, QStringLiteral("--demo")}), 0);
        for (const char *ws : {"ws1", "ws2"})
            ASSERT_EQ(ctl(QString::fromLatin1(ws), {QStringLiteral("data"), QStringLiteral("set-location"), m_location}), 0);
        ASSERT_EQ(ctl(QStringLiteral("ws1"), {QStringLiteral("passwd")}, QStringLiteral("admsf\nfymtwpo1\ndmzlrbk4\ndmb4repv\nyqp5qbuv\n")), 0);
        m_store.open(StoreLocation::parse(m_location));
    }

    QString home(const QString &ws) const { return test::scratchDir() + QLatin1Char('/') + ws; }

    // Workstations differ only by their home folder, which also holds the prompt script and the
    // prompt log; the offscreen platform lets the desktop program run without a display. An extra
    // entry is split at its first '=', so a value may hold further '=' signs, and it replaces any
    // variable of the same name.
    QProcessEnvironment environment(const QString &ws, const QStringList &extra = {}) const
    {
        QDir().mkpath(home(ws));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), home(ws));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_PROMPT_SCRIPT"), home(ws) + QStringLiteral("/prompts.txt"));
        env.insert(QStringLiteral("QUORVEL_PROMPT_LOG"), home(ws) + QStringLiteral("/prompts.log"));
        for (const QString &pair : extra)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        return env;
    }

    // Returns the tool's exit code, or -1 when it does not finish within 30 seconds or never
    // started. Closing the write channel after the scripted input gives the tool end of input, so
    // asking for more than the script holds cannot leave it waiting.
    int ctl(const QString &ws, const QStringList &args, const QString &input = {}) const
    {
        QProcess process;
        process.setProcessEnvironment(environment(ws));
        process.start(test::program(QStringLiteral("quorvelctl")), args);
        process.write(input.toUtf8());
        process.closeWriteChannel();
        return process.waitForFinished(30000) ? process.exitCode() : -1;
    }

    //! Starts the desktop program on \a ws, logging on as the administrator.
    std::unique_ptr<QProcess> logOn(const QString &ws, const QStringList &extra = {}) const
    {
        // The script is rewritten before every start, so each copy finds the logon answer. The
        // process comes back still running: the caller owns it and must kill it or wait for it.
        test::writeText(home(ws) + QStringLiteral("/prompts.txt"), QStringLiteral("fill Please logon\tadmin\tnew2pass\n"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment(ws, extra));
        process->start(test::program(QStringLiteral("quorvel")), QStringList());
        return process;
    }

    QString log(const QString &ws) const { return test::readText(home(ws) + QStringLiteral("/logs/quorvel.log")); }

    //! The session number of the \a nth logon in the workstation's log, once it has happened.
    int waitForSession(const QString &ws, int nth = 1) const
    {
        // Every logon on a home appends to the same log, so the nth match is the nth logon since
        // the home was made. For example, waitForSession(ws, 3) polls until three matches exist
        // and returns the third one's digits. If that many never appear within 30 seconds the
        // result stays 0, which the tests reject with a greater-than-zero check.
        static const QRegularExpression logged(QStringLiteral("logged on: admin session (\\d+)"));
        int number = 0;
        test::waitUntil([&] {
            auto matches = logged.globalMatch(log(ws));
            for (int i = 0; i < nth && matches.hasNext(); ++i) {
                const auto match = matches.next();
                if (i == nth - 1)
                    number = match.captured(1).toInt();
            }
            return number > 0;
        }, std::chrono::seconds(30));
        return number;
    }

    bool rowExists(int number)
    {
        TableCursor sessions(m_store, InternalTables::session());
        sessions.open();
        return sessions.locate(QStringLiteral("Validation #"), number);
    }

    QString m_location;
    StoreSession m_store; // this test is another workstation
};

} // namespace

TEST_F(SessionsAcrossProcesses, AKilledSessionEndsAtItsNextHeartbeat)
{
    // 100 times fast: a 30-second tick takes 0.3 s, a 2-minute heartbeat period 1.2 s.
    auto owner = logOn(QStringLiteral("ws1"), {QStringLiteral("QUORVEL_CLOCK_SPEED=100")});
    const int number = waitForSession(QStringLiteral("ws1"));
    ASSERT_GT(number, 0) << log(QStringLiteral("ws1")).toStdString();
    ASSERT_TRUE(rowExists(number));

    // Deleting the row through the fixture's own session plays another workstation killing the
    // program's session; nothing is sent to the program itself.
    TableCursor sessions(m_store, InternalTables::session());
    sessions.open();
    ASSERT_TRUE(sessions.locate(QStringLiteral("Validation #"), number));
    sessions.remove(); // the kill

    // The program only finds its row gone at a heartbeat, which at the sped-up clock comes well
    // inside this wait. Exit code 3 and the error box in the prompt log are what the kill must
    // produce.
    ASSERT_TRUE(owner->waitForFinished(30000)) << log(QStringLiteral("ws1")).toStdString();
    EXPECT_EQ(owner->exitCode(), 3);
    // The prompt log separates fields with tabs, and the message's line breaks are written as a
    // backslash followed by n, hence the doubled backslashes.
    EXPECT_TRUE(test::readText(home(QStringLiteral("ws1")) + QStringLiteral("/prompts.log"))
                    .contains(QStringLiteral("\tQuorvel Session Error\tSession information cannot be found\\n\\nYour session will terminate.\t")));
}

TEST_F(SessionsAcrossProcesses, EndedFromOutsideTheProgramLogsOffAndDeletesItsRow)
{
    auto program = logOn(QStringLiteral("ws1"));
    const int number = waitForSession(QStringLiteral("ws1"));
    ASSERT_GT(number, 0) << log(QStringLiteral("ws1")).toStdString();
    program->terminate(); // SIGTERM, as at a system shutdown
    ASSERT_TRUE(program->waitForFinished(30000));
    // NormalExit shows the program handled SIGTERM and ran its own shutdown, which is what deletes
    // the row and writes the closing log line; a signal it did not handle would give CrashExit.
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(rowExists(number));
    EXPECT_TRUE(log(QStringLiteral("ws1")).contains(QStringLiteral("Quorvel ended")));
}

TEST_F(SessionsAcrossProcesses, ACrashedCopysRowIsRemovedAsDeadByALaterLogon)
{
    auto crashed = logOn(QStringLiteral("ws2"));
    const int number = waitForSession(QStringLiteral("ws2"));
    ASSERT_GT(number, 0) << log(QStringLiteral("ws2")).toStdString();
    crashed->kill(); // SIGKILL: no close, the row stays
    crashed->waitForFinished(10000);
    ASSERT_TRUE(rowExists(number));

    // Within 20 minutes of its last heartbeat the row still counts as live...
    auto early = logOn(QStringLiteral("ws2"), {QStringLiteral("QUORVEL_CLOCK_OFFSET=+10m")});
    // This is the second logon in ws2's log; the crashed copy's logon is the first.
    const int second = waitForSession(QStringLiteral("ws2"), 2);
    EXPECT_GT(second, 0);
    EXPECT_TRUE(rowExists(number));
    // Each copy is ended before the next one starts on ws2, because a second running copy on one
    // workstation stops at the single-instance check instead of logging on.
    early->kill();
    early->waitForFinished(10000);

    // ...after that a logon of the same user removes it.
    auto later = logOn(QStringLiteral("ws2"), {QStringLiteral("QUORVEL_CLOCK_OFFSET=+25m")});
    EXPECT_GT(waitForSession(QStringLiteral("ws2"), 3), 0) << log(QStringLiteral("ws2")).toStdString();
    EXPECT_FALSE(rowExists(number));
    EXPECT_TRUE(log(QStringLiteral("ws2")).contains(QStringLiteral("removing dead session %1 of admin").arg(number)));
    later->kill();
    later->waitForFinished(10000);
}
