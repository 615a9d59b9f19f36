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

    bool makeDatabase() const
    {
        const QString data = m_home + QStringLiteral("/data");
        return run(QStringLiteral("quorvelctl"), {QStringLiteral("data"), QStringLiteral("create"), data, QStringLiteral("--demo")}) == 0
               && run(QStringLiteral("quorvelctl"), {QStringLiteral("data"), QStringLiteral("set-location"), data}) == 0;
    }

    std::unique_ptr<QProcess> holdLock() const
    {
        auto holder = std::make_unique<QProcess>();
        holder->start(qv::test::program(QStringLiteral("qv_platform_probe")), {QStringLiteral("hold-lock"), m_home});
        holder->waitForReadyRead(10000);
        m_lastHolderSaid = QString::fromUtf8(holder->readAllStandardOutput()).trimmed();
        return holder;
    }

    QString home() const { return m_home; }
    QString log() const { return qv::test::readText(m_home + QStringLiteral("/logs/quorvel.log")); }
    QString prompts() const { return qv::test::readText(m_home + QStringLiteral("/prompts.log")); }
    QString lastHolderSaid() const { return m_lastHolderSaid; }

private:
    QString m_home;
    mutable QString m_lastHolderSaid;
};

} // namespace

TEST(Startup, ASecondCopyOnTheWorkstationShowsTheStartupErrorAndEnds)
{
    Workstation one(QStringLiteral("one"));
    ASSERT_TRUE(one.makeDatabase());
    auto first = one.holdLock(); // the copy that runs
    ASSERT_EQ(one.lastHolderSaid(), QStringLiteral("held"));

    EXPECT_EQ(one.run(QStringLiteral("quorvel"), {}), 1);
    EXPECT_EQ(one.prompts(), QStringLiteral("prompt\terror\tok\tStartup Error\tCopy already running\t0\tok\n"));
    EXPECT_EQ(first->state(), QProcess::Running);

    // A copy that dies leaves its lock file behind, but not its lock. With no
    // logon window in this build, start-up ends once the tables are open.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(one.run(QStringLiteral("quorvel"), {}), 0) << one.log().toStdString();
    EXPECT_TRUE(one.log().contains(QStringLiteral("single-instance lock held"))) << one.log().toStdString();
    EXPECT_TRUE(one.log().contains(QStringLiteral("internal data: ") + one.home() + QStringLiteral("/data")));
    EXPECT_EQ(one.prompts().count(QLatin1Char('\n')), 1); // nothing more was asked
}

TEST(Startup, TwoWorkstationHomesAreTwoWorkstations)
{
    Workstation a(QStringLiteral("a"));
    Workstation b(QStringLiteral("b"));
    auto first = a.holdLock();
    auto second = b.holdLock();
    EXPECT_EQ(a.lastHolderSaid(), QStringLiteral("held"));
    EXPECT_EQ(b.lastHolderSaid(), QStringLiteral("held"));
    ASSERT_TRUE(b.makeDatabase());
    first->kill();
    first->waitForFinished(10000);
    EXPECT_EQ(a.run(QStringLiteral("quorvel"), {}), 1); // a has no internal database yet
    EXPECT_TRUE(a.prompts().contains(QStringLiteral("GetAliasPath - Store Error\tERROR 100 '"))) << a.prompts().toStdString();
    second->kill();
    second->waitForFinished(10000);
}

TEST(Startup, DataAliasModeSetsTheLocationAndEnds)
{
    Workstation ws(QStringLiteral("alias"));
    EXPECT_EQ(ws.run(QStringLiteral("quorvel"), {QStringLiteral("setdataalias=/srv/my"), QStringLiteral("data")}), 0);
    QString out;
    ws.run(QStringLiteral("quorvelctl"), {QStringLiteral("data"), QStringLiteral("location")}, &out);
    EXPECT_EQ(out.trimmed(), QStringLiteral("/srv/my data"));
    EXPECT_TRUE(ws.prompts().isEmpty());

    QFile::remove(ws.home() + QStringLiteral("/store.conf"));
    ASSERT_TRUE(QDir().mkpath(ws.home() + QStringLiteral("/store.conf"))); // cannot be written now
    EXPECT_EQ(ws.run(QStringLiteral("quorvel"), {QStringLiteral("SetDataAlias=/srv/other")}), 1);
    EXPECT_TRUE(ws.prompts().contains(QStringLiteral("\tWarning - Data Alias Setup ERROR\tAlias: 'Quorvel Internal Data'\\nPath: "
                                                      "'/srv/other'\\n\\nRead 'install.txt' for causes and solutions\t")))
        << ws.prompts().toStdString();
}
