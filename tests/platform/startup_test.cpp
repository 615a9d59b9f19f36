// The desktop program as a whole: one copy per workstation.
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <csignal>

namespace {

// A scratch home folder for one workstation; every copy started from it shares its lock, program
// log and prompt log.
class Workstation
{
public:
    explicit Workstation(const QString &name)
        : m_home(qv::test::scratchDir() + QLatin1Char('/') + name)
    {
        QDir().mkpath(m_home);
        // The script holds only a comment, so no answer is scripted; the startup error has only an
        // OK button and needs none.
        qv::test::writeText(m_home + QStringLiteral("/prompts.txt"), QStringLiteral("# the startup error has only OK\n"));
    }

    std::unique_ptr<QProcess> start() const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), m_home);
        // offscreen lets the program run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_PROMPT_SCRIPT"), m_home + QStringLiteral("/prompts.txt"));
        env.insert(QStringLiteral("QUORVEL_PROMPT_LOG"), m_home + QStringLiteral("/prompts.log"));
        process->setProcessEnvironment(env);
        process->start(qv::test::program(QStringLiteral("quorvel")), QStringList());
        return process;
    }

    // The program notes in its log when it holds the lock.
    bool waitUntilRunning(int copies) const
    {
        return qv::test::waitUntil([&] {
            // The log is shared by every copy started from this home, so a count of copies rather
            // than a single line tells a newer start apart.
            return log().count(QStringLiteral("single-instance lock held")) >= copies;
        });
    }

    QString log() const { return qv::test::readText(m_home + QStringLiteral("/logs/quorvel.log")); }
    QString prompts() const { return qv::test::readText(m_home + QStringLiteral("/prompts.log")); }

private:
    QString m_home;
};

void stop(QProcess &process)
{
    // kill ends the process at once with no chance to clean up, as a crash would.
    process.kill();
    process.waitForFinished(10000);
}

} // namespace

TEST(Startup, ASecondCopyOnTheWorkstationShowsTheStartupErrorAndEnds)
{
    Workstation one(QStringLiteral("one"));
    auto first = one.start();
    ASSERT_TRUE(one.waitUntilRunning(1)) << one.log().toStdString();

    auto second = one.start();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 1);
    // The second copy showed one error box captioned Startup Error, took its only answer OK and
    // exited with code 1, leaving the first running.
    EXPECT_EQ(one.prompts(), QStringLiteral("prompt\terror\tok\tStartup Error\tCopy already running\t0\tok\n"));
    EXPECT_EQ(first->state(), QProcess::Running);

    // A copy that dies leaves its lock file behind, but not its lock.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    auto third = one.start();
    // Two, because the first copy's line is still in the log and the third adds the second.
    EXPECT_TRUE(one.waitUntilRunning(2)) << one.log().toStdString();
    EXPECT_EQ(third->state(), QProcess::Running);
    stop(*third);
}

TEST(Startup, TwoWorkstationHomesAreTwoWorkstations)
{
    Workstation a(QStringLiteral("a"));
    Workstation b(QStringLiteral("b"));
    auto first = a.start();
    auto second = b.start();
    EXPECT_TRUE(a.waitUntilRunning(1)) << a.log().toStdString();
    EXPECT_TRUE(b.waitUntilRunning(1)) << b.log().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(second->state(), QProcess::Running);
    // An empty prompt log shows that neither copy met the startup error.
    EXPECT_TRUE(a.prompts().isEmpty());
    EXPECT_TRUE(b.prompts().isEmpty());
    stop(*first);
    stop(*second);
}
