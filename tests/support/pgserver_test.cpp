/*
 * Checks the server fixture end to end: it finds the server, makes a scratch database, runs SQL in
 * it and then drops the named connection.
 */
#include "support/pgserver.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

using namespace qv::test;

// The pg tests' server is reachable, speaks SQL and gives each test a database of its own.
TEST(PgServer, StartedByTheTestRunAndGivesScratchDatabases)
{
    PgServer server;
    QString error;
    ASSERT_TRUE(pgServer(&server, &error)) << error.toStdString();
    const QString database = createScratchDatabase(server, &error);
    ASSERT_FALSE(database.isEmpty()) << error.toStdString();
    {
        QSqlDatabase db = openPg(server, database, QStringLiteral("scratch"));
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        QSqlQuery query(db);
        // Two statements in one exec; 41 + 1 gives the 42 checked below.
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE t (n integer); INSERT INTO t VALUES (41), (1)")));
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT sum(n), current_database() FROM t")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 42);
        // current_database proves the connection reached the scratch database rather than
        // "postgres".
        EXPECT_EQ(query.value(1).toString(), database);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scratch"));
}
