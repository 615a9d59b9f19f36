/*
 * Runs the sample-database command against a PostgreSQL server and checks how it ends and what it
 * leaves in a scratch database. A second connection, named "watch", reads the server's catalogue
 * and activity views while the command runs as a separate process, so each signal can be sent
 * while rows are being copied. The test then makes the samples with a password in the URI, and
 * finally runs the command again over the filled tables.
 */
#include "support/pgserver.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <csignal>

namespace {

//! The first value of \a sql on \a connectionName.
QVariant value(const QString &connectionName, const QString &sql)
{
    QSqlQuery query(QSqlDatabase::database(connectionName));
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
    // The query runs on the connection already opened under that name. A failed query only records
    // an expectation failure, and with no row the result is an empty QVariant, whose toInt() is 0.
    return query.next() ? query.value(0) : QVariant();
}

} // namespace

TEST(QuorvelctlPg, SampleTablesInPostgresAndAnInterruptionLeavesNone)
{
    qv::test::PgServer server;
    QString error;
    ASSERT_TRUE(qv::test::pgServer(&server, &error)) << error.toStdString();
    const QString database = qv::test::createScratchDatabase(server, &error);
    ASSERT_FALSE(database.isEmpty()) << error.toStdString();
    const QString connection = QStringLiteral("watch");
    ASSERT_TRUE(qv::test::openPg(server, database, connection).isOpen());
    const QString sampleTables = QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE tablename IN ('regions', 'branches', "
                                                "'shops', 'customers', 'product_groups', 'products', 'orders', 'order_lines')");

    // Each ending signal rolls the transaction back once rows are on their way.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        QProcess process;
        // Ten million orders is the largest count the command accepts, so the run is still copying
        // when the signal arrives.
        process.start(qv::test::program(QStringLiteral("quorvelctl")),
                      {QStringLiteral("samples"), QStringLiteral("create"), server.uri(database), QStringLiteral("--orders"),
                       QStringLiteral("10000000")});
        // pg_stat_activity lists the sessions on this database; a query starting with COPY means
        // rows are on their way, which is when each signal must land.
        const auto copying = [&] {
            return value(connection, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '%1' "
                                                    "AND query LIKE 'COPY %'").arg(database)).toInt() > 0;
        };
        ASSERT_TRUE(qv::test::waitUntil(copying, std::chrono::seconds(60))) << signal;
        ASSERT_EQ(::kill(pid_t(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(60000));
        // The exit code is 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM and 129 for
        // SIGHUP on Linux.
        EXPECT_EQ(process.exitCode(), 128 + signal);
        EXPECT_TRUE(process.readAllStandardError().contains("interrupted"));
        // After each signal, none of the eight names in sampleTables is in pg_tables.
        EXPECT_EQ(value(connection, sampleTables).toInt(), 0) << signal;
    }

    // Made whole, the command says what it made, without the password.
    QProcess process;
    QString uri = server.uri(database);
    // Turns user@host into user:secret@host so that the command is given a password; the success
    // message checked below must show the URI without it.
    uri.replace(server.user + QLatin1Char('@'), server.user + QStringLiteral(":secret@"));
    process.start(qv::test::program(QStringLiteral("quorvelctl")),
                  {QStringLiteral("samples"), QStringLiteral("create"), uri, QStringLiteral("--orders"), QStringLiteral("300")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("Made the sample sales database %1 in ").arg(server.uri(database))))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("secret")));
    // All eight sample table names now exist, and orders holds exactly the 300 requested.
    EXPECT_EQ(value(connection, sampleTables).toInt(), 8);
    EXPECT_EQ(value(connection, QStringLiteral("SELECT COUNT(*) FROM orders")).toInt(), 300);

    // Run again, the filled tables are refused.
    process.start(qv::test::program(QStringLiteral("quorvelctl")),
                  {QStringLiteral("samples"), QStringLiteral("create"), server.uri(database)});
    ASSERT_TRUE(process.waitForFinished(60000));
    // The repeat run, without --orders, stops with exit code 1 and names regions as a table that
    // exists and holds rows.
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("the table regions exists and holds rows"));
    QSqlDatabase::database(connection).close();
}
