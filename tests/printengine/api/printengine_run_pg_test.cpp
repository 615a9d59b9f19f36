// Jobs against the test run's PostgreSQL server: a logon the server refuses
// fails the job with the server's reason, and closing the engine stops runs
// whose queries wait in the database (on a lock, or in a long query).
#include "printengine/api/printengine.h"
#include "printengine/job/reportrunner.h"

#include "support/pgserver.h"
#include "support/testsupport.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace qv::pe;
using namespace qv::test;

namespace {

//! A scratch database with a table items, and reports over it in a scratch folder.
class RunPgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.openEngine());
        QString error;
        ASSERT_TRUE(pgServer(&server, &error)) << error.toStdString();
        database = createScratchDatabase(server, &error);
        ASSERT_FALSE(database.isEmpty()) << error.toStdString();
        db = openPg(server, database, QStringLiteral("run-pg-test"));
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        for (const char *sql : {"CREATE TABLE items (item_name varchar(40), price numeric(10,2))",
                                "INSERT INTO items VALUES ('plain', 1), ('fancy', 2)"})
            ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql << ": " << q.lastError().text().toStdString();
        folder = scratchDir() + QStringLiteral("/run-pg");
        outFolder = folder + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(outFolder));
    }

    void TearDown() override
    {
        engine.closeEngine();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("run-pg-test"));
    }

    //! Opens a report reading \a source (`table: items` or `query: '...'`) as
    //! \a user, exported to \a output in the out folder; 0 on failure.
    int openReport(const QString &source, const QString &user, const QString &output)
    {
        const QString path = folder + QStringLiteral("/r%1.rpt").arg(++reports);
        const bool written = writeText(path, QStringLiteral(
            "format: 1\n"
            "tables:\n"
            "  - name: Items\n"
            "    connection: {driver: QPSQL, database: %1, host: '%2', port: %3, user: %4}\n"
            "    %5\n"
            "    fields: [{name: ItemName, type: string}]\n"
            "sections:\n"
            "  - code: 4000\n"
            "    objects:\n"
            "      - {type: field, field: Items.ItemName, x: 0, y: 0, width: 200, height: 14}\n")
            .arg(database, server.host).arg(server.port).arg(user, source));
        EXPECT_TRUE(written);
        const int job = engine.openJob(path);
        EXPECT_GT(job, 0) << engine.errorText(0).toStdString();
        if (job == 0 || !engine.exportTo(job, ExportOptions{ExportOptions::Format::Csv, outFolder + u'/' + output}))
            return 0;
        return job;
    }

    bool ended(int job) const
    {
        const JobStatus status = engine.jobStatus(job);
        return status != JobStatus::NotStarted && status != JobStatus::InProgress;
    }

    //! How many of this database's sessions besides the test's own are as \a what says.
    int waiting(const char *what)
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                                   " AND pid <> pg_backend_pid() AND %1").arg(QLatin1String(what)))
            || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    //! The other sessions on this database and what they wait for, for a failure's message.
    std::string activity()
    {
        QSqlQuery q(db);
        QStringList rows;
        if (q.exec(QStringLiteral("SELECT state, wait_event_type, wait_event, query FROM pg_stat_activity"
                                  " WHERE datname = current_database() AND pid <> pg_backend_pid()")))
            while (q.next())
                rows << QStringLiteral("%1/%2/%3: %4").arg(q.value(0).toString(), q.value(1).toString(),
                                                         q.value(2).toString(), q.value(3).toString());
        return rows.join(u'\n').toStdString();
    }

    QStringList outputFiles() const { return QDir(outFolder).entryList(QDir::Files | QDir::Hidden); }

    PrintEngine engine;
    PgServer server;
    QString database, folder, outFolder;
    QSqlDatabase db;
    int reports = 0;
};

} // namespace

TEST_F(RunPgTest, ARefusedLogonFailsTheJobWithTheServersReason)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("DROP ROLE IF EXISTS qv_no_logon")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE ROLE qv_no_logon NOLOGIN PASSWORD 'secret'")));
    const struct
    {
        const char *user;
        const char *says;
    } refused[] = {
        {"nobody_here", "role \"nobody_here\" does not exist"},
        {"qv_no_logon", "role \"qv_no_logon\" is not permitted to log in"},
    };
    for (const auto &c : refused) {
        const int job = openReport(QStringLiteral("table: items"), QLatin1String(c.user), QStringLiteral("items.csv"));
        ASSERT_GT(job, 0) << c.user;
        ASSERT_TRUE(engine.startJob(job)) << c.user;
        ASSERT_TRUE(waitUntil([&] { return ended(job); }, std::chrono::seconds(60))) << c.user;
        EXPECT_EQ(engine.jobStatus(job), JobStatus::Failed) << c.user;
        EXPECT_EQ(engine.errorCode(job), RunDatabaseError) << c.user;
        EXPECT_TRUE(engine.errorText(job).startsWith(QStringLiteral("table \"Items\": "))) << engine.errorText(job).toStdString();
        EXPECT_TRUE(engine.errorText(job).contains(QLatin1String(c.says))) << engine.errorText(job).toStdString();
        EXPECT_TRUE(engine.closeJob(job));
        EXPECT_TRUE(outputFiles().isEmpty()) << c.user;
    }
    ASSERT_TRUE(q.exec(QStringLiteral("DROP ROLE qv_no_logon")));
}

TEST_F(RunPgTest, ClosingTheEngineStopsQueriesWaitingInTheDatabase)
{
    // Another session holds the table: a run reading it waits for the lock,
    // whether it reads the table (its query waits) or a query over it (its
    // look at the query's columns waits already). A third sits in a query
    // that takes ten minutes. (The watching session is not the holding one:
    // a transaction sees the server's activity as it was at its start.)
    QSqlDatabase holding = openPg(server, database, QStringLiteral("run-pg-holder"));
    ASSERT_TRUE(holding.isOpen());
    QSqlQuery holder(holding);
    ASSERT_TRUE(holder.exec(QStringLiteral("BEGIN")));
    ASSERT_TRUE(holder.exec(QStringLiteral("LOCK TABLE items IN ACCESS EXCLUSIVE MODE")));
    const QList<int> jobs = {
        openReport(QStringLiteral("table: items"), server.user, QStringLiteral("a.csv")),
        openReport(QStringLiteral("query: 'SELECT item_name FROM items'"), server.user, QStringLiteral("b.csv")),
        openReport(QStringLiteral("query: 'SELECT ''x'' AS item_name FROM pg_sleep(600)'"), server.user, QStringLiteral("c.csv")),
    };
    for (const int job : jobs) {
        ASSERT_GT(job, 0);
        ASSERT_TRUE(engine.startJob(job)) << engine.errorText(job).toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return waiting("wait_event_type = 'Lock'") == 2 && waiting("wait_event = 'PgSleep'") == 1; },
                          std::chrono::seconds(60)))
        << activity();
    for (const int job : jobs)
        EXPECT_EQ(engine.jobStatus(job), JobStatus::InProgress) << engine.errorText(job).toStdString();

    // The lock stays held: only the cancel requests can end the waits.
    EXPECT_TRUE(engine.closeEngine());
    for (const int job : jobs)
        EXPECT_EQ(engine.jobStatus(job), JobStatus::None);
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(u' ').toStdString();
    EXPECT_TRUE(waitUntil([&] { return waiting("state = 'active'") == 0; })) << "the server has stopped their queries";
    ASSERT_TRUE(holder.exec(QStringLiteral("ROLLBACK")));
    holder = QSqlQuery();
    holding.close();
    holding = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("run-pg-holder"));
}
