// What only the server store does: losing its connection.
#include "storefixture.h"

#include "store/postgresdialect.h"
#include "store/storeerror.h"
#include "store/tablelocks.h"
#include "support/pgserver.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <ctime>

using namespace qv;
using namespace qv::test;

namespace {
class PgConnectionTest : public StoreFixture
{};
} // namespace

TEST_F(PgConnectionTest, ALostConnectionIsReportedOnceAndMadeAgainAtTheNextOperation)
{
    TableCursor sessions(session, InternalTables::session());
    sessions.open();
    const int own = addSession(sessions, QStringLiteral("ann"), QStringLiteral("Sales"));

    // The server ends every other connection to this database.
    auto other = openOtherSession();
    // Run on other's connection, so the ones ended include session's while other itself survives
    // for use below.
    other->execSql(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                  "WHERE datname = current_database() AND pid <> pg_backend_pid()"),
                   QStringLiteral("Kill"));
    // Only the ConnectionLost code passes; a throw with any other code still fails the
    // expectation.
    try {
        sessions.findFirst();
        FAIL() << "the lost connection went unnoticed";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.code(), StoreErrorCode::ConnectionLost) << e.message().toStdString();
    }
    // The same statement again: the connection is made anew, not reported lost again.
    EXPECT_TRUE(sessions.findFirst());
    EXPECT_TRUE(sessions.locate(QStringLiteral("Validation #"), own));
    // The table is still held open by this process after the reconnection.
    TableCursor exclusive(*other, InternalTables::session());
    // An exclusive open from other must throw while session holds the table.
    exclusive.setExclusive(true);
    EXPECT_THROW(exclusive.open(), StoreError);
}

TEST_F(PgConnectionTest, OpeningATableAfterALostConnectionConnectsAgain)
{
    TableCursor users(session, InternalTables::user());
    users.open();
    auto other = openOtherSession();
    other->execSql(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                  "WHERE datname = current_database() AND pid <> pg_backend_pid()"),
                   QStringLiteral("Kill"));
    EXPECT_THROW(users.findFirst(), StoreError); // the loss, told once
    TableCursor reports(session, InternalTables::report());
    EXPECT_NO_THROW(reports.open());             // not "in exclusive use"
    // A whole-table operation also runs on the renewed connection without error.
    EXPECT_NO_THROW(session.pack(InternalTables::aliasList()));
    users.close();
}

TEST_F(PgConnectionTest, AFailingStatementIsNotALostConnection)
{
    try {
        // A missing table is a refusal from a live server and must map to the Sql code, not
        // ConnectionLost.
        session.execSql(QStringLiteral("SELECT * FROM no_such_table"), QStringLiteral("Probe"));
        FAIL() << "a missing table was read";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.code(), StoreErrorCode::Sql) << e.message().toStdString();
    }
    TableCursor sessions(session, InternalTables::session());
    EXPECT_NO_THROW(sessions.open());
}

TEST_F(PgConnectionTest, OnlyAServerOrConnectionGoneIsALostConnection)
{
    // Calls the dialect's classifier directly on errors from a raw Qt connection, outside any
    // session.
    const PostgresDialect dialect;
    PgServer server;
    QString error;
    ASSERT_TRUE(pgServer(&server, &error)) << error.toStdString();
    const QString connection = QStringLiteral("raw-classify");
    {
        QSqlDatabase raw = openPg(server, QUrl(location.text()).path().mid(1), connection);
        ASSERT_TRUE(raw.isOpen()) << raw.lastError().text().toStdString();
        QSqlQuery query(raw);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT pg_backend_pid()")) && query.next());
        // The backend pid of this raw connection, used later to end exactly it.
        const int pid = query.value(0).toInt();

        // Refusals on a sound connection, a statement cancelled by its timeout (57014) among them.
        ASSERT_FALSE(query.exec(QStringLiteral("SELECT * FROM no_such_table")));
        EXPECT_EQ(dialect.classify(query.lastError(), raw.driver()), SqlFailure::Refused);
        // A 1 ms statement timeout gets pg_sleep(30) cancelled, giving SQLSTATE 57014 on a
        // connection that stays sound.
        ASSERT_TRUE(query.exec(QStringLiteral("SET statement_timeout = 1")));
        ASSERT_FALSE(query.exec(QStringLiteral("SELECT pg_sleep(30)")));
        EXPECT_EQ(query.lastError().nativeErrorCode(), QStringLiteral("57014"));
        EXPECT_EQ(dialect.classify(query.lastError(), raw.driver()), SqlFailure::Refused);
        ASSERT_TRUE(query.exec(QStringLiteral("SET statement_timeout = 0")));
        // What the server says when a connection breaks or it shuts down.
        for (const char *state : {"08000", "08003", "08006", "57P01", "57P02", "57P03"}) {
            // Errors are built by hand with only the SQLSTATE set, so classify is judged on the
            // code alone while the driver is still connected.
            const QSqlError gone(QString(), QString(), QSqlError::StatementError, QString::fromLatin1(state));
            EXPECT_EQ(dialect.classify(gone, raw.driver()), SqlFailure::ConnectionLost) << state;
        }

        // The server ends this connection: whatever the next statement's error, the connection is gone.
        session.execSql(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid), QStringLiteral("Kill"));
        ASSERT_FALSE(query.exec(QStringLiteral("SELECT 1")));
        EXPECT_EQ(dialect.classify(query.lastError(), raw.driver()), SqlFailure::ConnectionLost)
            << query.lastError().nativeErrorCode().toStdString();
        const QSqlError refused(QString(), QString(), QSqlError::StatementError, QStringLiteral("42P01"));
        // 42P01 alone was a refusal on the sound connection above, yet with the driver's
        // connection gone the result is ConnectionLost, so the driver's state outranks the code.
        EXPECT_EQ(dialect.classify(refused, raw.driver()), SqlFailure::ConnectionLost);
    }
    // removeDatabase runs after the block, once raw and query are destroyed, as Qt requires for a
    // named connection.
    QSqlDatabase::removeDatabase(connection);
}

TEST_F(PgConnectionTest, TimeStampsAreStoredAsTheWorkstationsWallClockTime)
{
    // A workstation away from UTC: the server must keep the time as written.
    qputenv("TZ", "America/New_York");
    ::tzset();
    TableCursor sessions(session, InternalTables::session());
    sessions.open();
    sessions.insert();
    // A local-time value, now New York time; the milliseconds are kept to check they survive too.
    sessions[QStringLiteral("Session Start")].setDateTime(QDateTime(QDate(2026, 3, 31), QTime(23, 59, 58, 123)));
    sessions.post();
    EXPECT_EQ(sessions[QStringLiteral("Session Start")].asDateTime(), QDateTime(QDate(2026, 3, 31), QTime(23, 59, 58, 123)));

    {
        const QUrl url(location.text());
        // A separate raw connection reads the column as text, so neither Qt nor the cursor
        // converts what the server holds.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("raw-tz"));
        db.setHostName(url.host());
        db.setPort(url.port());
        db.setUserName(url.userName());
        db.setDatabaseName(url.path().mid(1));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT \"Session Start\"::text FROM session")));
        ASSERT_TRUE(query.next());
        // The server's text must match the local value written, with no shift to UTC and the
        // milliseconds kept.
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("2026-03-31 23:59:58.123"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw-tz"));
}
