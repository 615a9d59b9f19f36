// The administrator's command-line tool, run as a program.
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

struct CtlRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

CtlRun quorvelctl(const QStringList &args)
{
    QProcess process;
    process.start(qv::test::program(QStringLiteral("quorvelctl")), args);
    CtlRun run;
    if (!process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

TEST(Quorvelctl, MakesChecksAndSelectsADemoLocation)
{
    const QString location = qv::test::scratchDir() + QStringLiteral("/demo data");
    CtlRun run = quorvelctl({QStringLiteral("data"), QStringLiteral("create"), location, QStringLiteral("--demo")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("'admin' (password 'quorvel1')"))) << run.out.toStdString();

    run = quorvelctl({QStringLiteral("data"), QStringLiteral("check"), location});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Schema version: 1")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("Tables: intact")));

    // A location is made once.
    run = quorvelctl({QStringLiteral("data"), QStringLiteral("create"), location});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("already holds"))) << run.err.toStdString();

    run = quorvelctl({QStringLiteral("data"), QStringLiteral("location")});
    EXPECT_EQ(run.exitCode, 1); // not set yet
    run = quorvelctl({QStringLiteral("data"), QStringLiteral("set-location"), location});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = quorvelctl({QStringLiteral("data"), QStringLiteral("location")});
    EXPECT_EQ(run.out.trimmed(), location);
    run = quorvelctl({QStringLiteral("data"), QStringLiteral("check")}); // the workstation's own location
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST(Quorvelctl, ReportsWhatItCannotDo)
{
    struct Case { QStringList args; int exitCode; QString error; };
    const Case cases[] = {
        {{"data", "check", "/no/such/folder"}, 1, "does not exist"},
        {{"data", "create", "postgresql://nobody@127.0.0.1:1/none"}, 1, "cannot be reached"},
        {{"data", "frobnicate"}, 2, "unknown data command"},
        {{"report"}, 2, "unknown command"},
    };
    for (const Case &c : cases) {
        const CtlRun run = quorvelctl(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
    }
    const CtlRun help = quorvelctl({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.contains(QStringLiteral("data create LOCATION")));
}
