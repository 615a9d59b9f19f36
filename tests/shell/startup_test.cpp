// The desktop program as a whole, run as a separate process.
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

//! One workstation folder, with its prompt answers logged, and optionally an
//! internal database of its own.
class Workstation
{
public:
    // The prompt script is created holding only a comment line, so a program run on this home
    // finds a script with no answers in it.
    explicit Workstation(const QString &name)
        : m_home(qv::test::scratchDir() + QLatin1Char('/') + name)
    {
        QDir().mkpath(m_home);
        qv::test::writeText(m_home + QStringLiteral("/prompts.txt"), QStringLiteral("# boxes with only OK need no answer\n"));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), m_home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_PROMPT_SCRIPT"), m_home + QStringLiteral("/prompts.txt"));
        env.insert(QStringLiteral("QUORVEL_PROMPT_LOG"), m_home + QStringLiteral("/prompts.log"));
        return env;
    }

    // Waits up to 30 seconds and returns the exit code, or -1 on a timeout or failed start, in
    // which case output is left untouched. Standard output comes first in output, followed by
    // standard error.
    int run(const QString &program, const QStringList &args, QString *output = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(qv::test::program(program), args);
        if (!process.waitForFinished(30000))
            return -1;
        if (output)
            *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        return process.exitCode();
    }

    // The && skips set-location when create fails; either failure gives false.
    bool makeDatabase() const
    {
        const QString data = m_home + QStringLiteral("/data");
        return run(QStringLiteral("quorvelctl"), {QStringLiteral("data"), QStringLiteral("create"), data, QStringLiteral("--demo")}) == 0
               && run(QStringLiteral("quorvelctl"), {QStringLiteral("data"), QStringLiteral("set-location"), data}) == 0;
    }

    std::unique_ptr<QProcess> start() const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->start(qv::test::program(QStringLiteral("quorvel")), QStringList());
        return process;
    }

    //! The program notes in its log when it holds the lock.
    bool waitUntilRunning(int copies) const
    {
        return qv::test::waitUntil([&] { return log().count(QStringLiteral("single-instance lock held")) >= copies; });
    }

    QString home() const { return m_home; }
    QString log() const { return qv::test::readText(m_home + QStringLiteral("/logs/quorvel.log")); }
    QString prompts() const { return qv::test::readText(m_home + QStringLiteral("/prompts.log")); }

private:
    QString m_home;
};

} // namespace

TEST(Startup, ASecondCopyOnTheWorkstationShowsTheStartupErrorAndEnds)
{
    Workstation one(QStringLiteral("one"));
    ASSERT_TRUE(one.makeDatabase());
    auto first = one.start(); // waits at the logon window
    ASSERT_TRUE(one.waitUntilRunning(1)) << one.log().toStdString();

    // Started while the first copy holds the lock, the second copy exits with 1. Its single prompt
    // is the entire prompt log, so the first copy wrote none.
    EXPECT_EQ(one.run(QStringLiteral("quorvel"), {}), 1);
    EXPECT_EQ(one.prompts(), QStringLiteral("prompt\terror\tok\tStartup Error\tCopy already running\t0\tok\n"));
    EXPECT_EQ(first->state(), QProcess::Running);

    // A copy that dies leaves its lock file behind, but not its lock.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    // A fresh start on the same home must take the lock that the killed copy held.
    auto third = one.start();
    EXPECT_TRUE(one.waitUntilRunning(2)) << one.log().toStdString();
    EXPECT_EQ(third->state(), QProcess::Running);
    // The location that makeDatabase set must show up in the log as the internal data path.
    EXPECT_TRUE(one.log().contains(QStringLiteral("internal data: ") + one.home() + QStringLiteral("/data")));
    third->kill();
    third->waitForFinished(10000);
}

TEST(Startup, TwoWorkstationHomesAreTwoWorkstations)
{
    Workstation a(QStringLiteral("a"));
    Workstation b(QStringLiteral("b"));
    ASSERT_TRUE(a.makeDatabase());
    ASSERT_TRUE(b.makeDatabase());
    auto first = a.start();
    auto second = b.start();
    EXPECT_TRUE(a.waitUntilRunning(1)) << a.log().toStdString();
    EXPECT_TRUE(b.waitUntilRunning(1)) << b.log().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(second->state(), QProcess::Running);
    // Empty prompt logs show that neither copy met the other's lock.
    EXPECT_TRUE(a.prompts().isEmpty());
    EXPECT_TRUE(b.prompts().isEmpty());
    first->kill();
    second->kill();
    first->waitForFinished(10000);
    second->waitForFinished(10000);
}

TEST(Startup, AWorkstationWithoutInternalDataSaysSoAndEnds)
{
    Workstation ws(QStringLiteral("empty"));
    // With no database made, the program ends with exit code 1 after showing a store error box.
    EXPECT_EQ(ws.run(QStringLiteral("quorvel"), {}), 1);
    EXPECT_TRUE(ws.prompts().contains(QStringLiteral("GetAliasPath - Store Error\tERROR 100 '"))) << ws.prompts().toStdString();
}

TEST(Startup, DataAliasModeSetsTheLocationAndEnds)
{
    Workstation ws(QStringLiteral("alias"));
    // The location read back below is both arguments joined by a space: '/srv/my' and 'data' give
    // '/srv/my data'.
    EXPECT_EQ(ws.run(QStringLiteral("quorvel"), {QStringLiteral("setdataalias=/srv/my"), QStringLiteral("data")}), 0);
    QString out;
    ws.run(QStringLiteral("quorvelctl"), {QStringLiteral("data"), QStringLiteral("location")}, &out);
    EXPECT_EQ(out.trimmed(), QStringLiteral("/srv/my data"));
    EXPECT_TRUE(ws.prompts().isEmpty());

    // A directory in place of store.conf makes the configuration unwritable, so setting the alias
    // fails. The mixed-case SetDataAlias is still recognised, and exit code 1 comes with a warning
    // box that names the path.
    QFile::remove(ws.home() + QStringLiteral("/store.conf"));
    ASSERT_TRUE(QDir().mkpath(ws.home() + QStringLiteral("/store.conf"))); // cannot be written now
    EXPECT_EQ(ws.run(QStringLiteral("quorvel"), {QStringLiteral("SetDataAlias=/srv/other")}), 1);
    EXPECT_TRUE(ws.prompts().contains(QStringLiteral("\tWarning - Data Alias Setup ERROR\tAlias: 'Quorvel Internal Data'\\nPath: "
                                                      "'/srv/other'\\n\\nRead 'install.txt' for causes and solutions\t")))
        << ws.prompts().toStdString();
}
