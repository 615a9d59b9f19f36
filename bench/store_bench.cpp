// bench_store: the table store's part of a logon and of a session heartbeat,
// on SQLite and on PostgreSQL, against the same statements prepared once and
// run with bound values through the databases' own client libraries (the
// sqlite3 C API on the same file, libpq on a connection of its own).
//
// The store side runs through the cursors of the security data module, opened
// once as the program opens them, so each iteration is one logon (or one
// heartbeat) and nothing else:
//
//   logon      locate the user, locate the access group, walk the user's
//              session rows, find a free session row (none here) and insert
//              one, read its number, filter the cursor to it and refresh;
//              then delete the row again so that the table keeps its size
//   heartbeat  on a cursor filtered to one session row: find it, edit, write
//              "Last Update" and "Next Update Due", post
//
// The logon runs on 1,000 users with 100 live sessions and on 10,000 users
// with 1,000 live sessions, to show that its cost does not grow with the tables.
//
// PostgreSQL: the server named by QV_BENCH_PG_URI (the bench makes databases of
// its own there and drops them again), else a throwaway server started with
// qv_pgcluster from the folder of this program and stopped at the end.
//
// Besides the Google Benchmark options, --show-statements lists every
// statement one logon and one heartbeat send on each side.
#include "store/datamodules.h"
#include "store/filterexpression.h"
#include "store/sqldialect.h"
#include "store/storeerror.h"
#include "store/storelocation.h"
#include "store/storesession.h"
#include "store/tablecursor.h"
#include "store/tableschema.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

// --- Names and values -------------------------------------------------------

const QString kUserName = QStringLiteral("User Name");
// These names are the field names the cursors are indexed with and, quoted by q(), the column
// names in the baseline's SQL, so both sides address the same columns.
const QString kAccessGroup = QStringLiteral("Access Group");
const QString kSessionStart = QStringLiteral("Session Start");
const QString kLastUpdate = QStringLiteral("Last Update");
const QString kNextUpdateDue = QStringLiteral("Next Update Due");
const QString kValidation = QStringLiteral("Validation #");

// Users are spread over this many access groups as index modulo 4, both by groupOf and by the seed
// statements, so the group a logon locates always exists: user 10 is in group2.
constexpr int kAccessGroups = 4;
// A logon and a heartbeat set Next Update Due this many seconds after the time they write, on both
// sides.
constexpr int kHeartbeatSeconds = 60;

// Every failure becomes a std::runtime_error, which guarded() turns into an error of one benchmark
// and main() into exit status 1.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QString userName(int index)
{
    return QStringLiteral("user%1").arg(index);
}

QString groupOf(int userIndex)
{
    return QStringLiteral("group%1").arg(userIndex % kAccessGroups);
}

//! Every tenth user has one live session row: users 10, 20, 30, ...
int usersPerSession(int users, int sessions)
{
    // Integer division: 1,000 users and 100 sessions give 10, so the seed gives session rows to
    // users 10, 20, ..., 1000, and check() logs on user 10, who has exactly one.
    return users / sessions;
}

//! The users logging on, in a fixed order that visits every user (the step is
//! prime to the table sizes), so a tenth of the logons find a session to walk.
class LogonOrder
{
public:
    explicit LogonOrder(int users) : m_users(users) {}
    // 7919 is prime and divides neither 1,000 nor 10,000, so the first m_users calls return every
    // index from 1 to m_users once: with 1,000 users the calls give 1, 920, 839, ... The 64-bit
    // fields keep the product from overflowing int.
    int next() { return int((m_count++ * 7919) % m_users) + 1; }

private:
    qint64 m_users;
    qint64 m_count = 0;
};

// --- The statements the cursors send ----------------------------------------

QString q(const QString &identifier)
{
    // Quotes an identifier in the store's SQL dialect; names such as "User Name" and "Validation
    // #" hold spaces and signs and need it.
    return SqlDialect::quoted(identifier);
}

//! The columns a cursor reads: the row number, then every field.
QString selectList(const TableDef &table)
{
    // The row number comes first, so column 0 of every result is the number the baseline reads
    // with integer(0) or firstValue().
    QStringList columns{q(table.rowIdField)};
    for (const FieldDef &f : table.fields)
        columns << q(f.name);
    return columns.join(QStringLiteral(", "));
}

//! The condition a filtered cursor puts in front of its own.
QString filterSql(const QString &filter, const TableDef &table)
{
    // The filter is parsed against the table and written out as SQL; the baseline binds one value
    // for each literal of the filter, so the text it yields carries those literals as '?'
    // placeholders.
    return QStringLiteral("(%1)").arg(FilterExpression::parse(filter, table).sql());
}

//! The SQL text of every statement of a logon and a heartbeat, written the way
//! the cursors write it, with '?' placeholders.
struct LogonSql
{
    QString locateUser;
    QString locateGroup;
    QString firstOfUser;
    QString nextOfUser;
    QString firstFree;
    QString insertRow;
    QString updateRow;
    QString byNumber;
    QString deleteRow;
    QString timerFirst;
    QString timerUpdate;

    explicit LogonSql(bool postgres)
    {
        const TableDef &user = InternalTables::user();
        const TableDef &access = InternalTables::access();
        const TableDef &session = InternalTables::session();
        // One placeholder, the name looked up; the row number as the second sort key gives a fixed
        // choice among equal names.
        const QString locate = QStringLiteral("SELECT %1 FROM %2 WHERE 1=1 AND %3 = ? ORDER BY %3, %4 LIMIT 1");
        locateUser = locate.arg(selectList(user), q(user.sqlName), q(kUserName), q(user.rowIdField));
        locateGroup = locate.arg(selectList(access), q(access.sqlName), q(kAccessGroup), q(access.rowIdField));

        const QString sessions = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(selectList(session), q(session.sqlName));
        // The "x" only gives the filter a value to write; its placeholder is bound to the real
        // user name at run time.
        const QString ofUser = filterSql(filterEquals(kUserName, QStringLiteral("x")), session);
        const QString free = filterSql(QStringLiteral("[User Name] = '' AND [Access Group] = ''"), session);
        const QString one = filterSql(QStringLiteral("[Validation #] = 1"), session);
        const QString row = q(kValidation);
        firstOfUser = sessions + QStringLiteral("%1 ORDER BY %2 LIMIT 1").arg(ofUser, row);
        // Walks the user's rows by keyset: each run asks for the first row numbered above the last
        // one seen, so nothing stays open between steps.
        nextOfUser = sessions + QStringLiteral("%1 AND %2 > ? ORDER BY %2 LIMIT 1").arg(ofUser, row);
        firstFree = sessions + QStringLiteral("%1 ORDER BY %2 LIMIT 1").arg(free, row);
        // Two placeholders: the filter's literal and the row number; the baseline binds the same
        // number to both.
        byNumber = sessions + QStringLiteral("%1 AND %2 = ?").arg(one, row);
        // The heartbeat's find: the same filter shape, with its literal bound to the heartbeat
        // row's number.
        timerFirst = sessions + QStringLiteral("%1 ORDER BY %2 LIMIT 1").arg(one, row);

        const QString written = QStringList{q(kUserName), q(kAccessGroup), q(kSessionStart), q(kLastUpdate), q(kNextUpdateDue)}
                                    .join(QStringLiteral(", "));
        insertRow = QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?)").arg(q(session.sqlName), written);
        // PostgreSQL hands the new number back in the insert's result; SQLite reads it afterwards
        // with sqlite3_last_insert_rowid.
        if (postgres)
            insertRow += QStringLiteral(" RETURNING ") + row;
        // Used when a free row exists: the five written columns, then the row number in the WHERE
        // clause as the sixth value.
        updateRow = QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ?, %5 = ?, %6 = ? WHERE %7 = ?")
                        .arg(q(session.sqlName), q(kUserName), q(kAccessGroup), q(kSessionStart), q(kLastUpdate),
                             q(kNextUpdateDue), row);
        timerUpdate = QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE %4 = ?")
                          .arg(q(session.sqlName), q(kLastUpdate), q(kNextUpdateDue), row);
        deleteRow = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(session.sqlName), row);
    }
};

//! The data of one size: users, a few access groups, and live session rows
//! belonging to every tenth user. Plain SQL, run once on a raw connection.
QStringList seedStatements(bool postgres, int users, int sessions)
{
    // With 10,000 users and 1,000 sessions the step is 10 as well, so both sizes give every tenth
    // user one session row.
    const int step = usersPerSession(users, sessions);
    // The PostgreSQL branch makes its number series with generate_series and writes true/false to
    // the flag columns; the SQLite branch counts with a recursive WITH and writes 1 and 0.
    if (postgres)
        return {
            QStringLiteral("INSERT INTO \"access\" (\"Access Group\", \"Description\", \"Max Password Days\", "
                           "\"Min Password Days\", \"Max Current Logons\", \"View Users\", \"Manage Users\", "
                           "\"Run Reports\", \"Manage Reports\", \"Suspended\") "
                           "SELECT 'group' || i, 'Group ' || i, 90, 0, 5, true, false, true, false, false "
                           "FROM generate_series(0, %1) AS i")
                .arg(kAccessGroups - 1),
            QStringLiteral("INSERT INTO \"user\" (\"User Name\", \"Password\", \"Access Group\", \"Full Name\", "
                           "\"Password Last Changed\", \"Suspended\", \"Not Used\") "
                           "SELECT 'user' || i, 'secret', 'group' || (i % %2), 'Bench User ' || i, "
                           "date '2024-01-01', false, 0 FROM generate_series(1, %1) AS i")
                .arg(users)
                .arg(kAccessGroups),
            QStringLiteral("INSERT INTO \"session\" (\"User Name\", \"Access Group\", \"Session Start\", "
                           "\"Last Update\", \"Next Update Due\") "
                           "SELECT 'user' || (i * %2), 'group' || ((i * %2) % %3), timestamp '2024-05-01 08:00:00', "
                           "timestamp '2024-05-01 08:00:00', timestamp '2024-05-01 08:01:00' "
                           "FROM generate_series(1, %1) AS i")
                .arg(sessions)
                .arg(step)
                .arg(kAccessGroups),
            QStringLiteral("ANALYZE"),
        };
    // Yields i from the first number to the second inclusive: arg(1).arg(users) gives 1..users,
    // and arg(0).arg(kAccessGroups - 1) gives 0..3.
    const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) ");
    // BEGIN and COMMIT make the three inserts one transaction; ANALYZE afterwards, on both
    // backends, gives the planner statistics on the filled tables.
    return {
        QStringLiteral("BEGIN"),
        QStringLiteral("INSERT INTO \"access\" (\"Access Group\", \"Description\", \"Max Password Days\", "
                       "\"Min Password Days\", \"Max Current Logons\", \"View Users\", \"Manage Users\", "
                       "\"Run Reports\", \"Manage Reports\", \"Suspended\") ")
            + numbers.arg(0).arg(kAccessGroups - 1)
            + QStringLiteral("SELECT 'group' || i, 'Group ' || i, 90, 0, 5, 1, 0, 1, 0, 0 FROM n"),
        QStringLiteral("INSERT INTO \"user\" (\"User Name\", \"Password\", \"Access Group\", \"Full Name\", "
                       "\"Password Last Changed\", \"Suspended\", \"Not Used\") ")
            + numbers.arg(1).arg(users)
            + QStringLiteral("SELECT 'user' || i, 'secret', 'group' || (i % %1), 'Bench User ' || i, '2024-01-01', 0, 0 FROM n")
                  .arg(kAccessGroups),
        QStringLiteral("INSERT INTO \"session\" (\"User Name\", \"Access Group\", \"Session Start\", "
                       "\"Last Update\", \"Next Update Due\") ")
            + numbers.arg(1).arg(sessions)
            + QStringLiteral("SELECT 'user' || (i * %1), 'group' || ((i * %1) % %2), '2024-05-01T08:00:00.000', "
                             "'2024-05-01T08:00:00.000', '2024-05-01T08:01:00.000' FROM n")
                  .arg(step)
                  .arg(kAccessGroups),
        QStringLiteral("COMMIT"),
        QStringLiteral("ANALYZE"),
    };
}

// --- The store side ---------------------------------------------------------

//! One logon's store work; returns how many live sessions the user had.
int storeLogon(TBaseData &data, const QString &user, const QString &group)
{
    // Both locates fail the logon when the row is missing, as the baseline does; the rows found
    // are not read further.
    if (!data.UserTbl.locate(kUserName, user))
        fail(QStringLiteral("no user %1").arg(user));
    if (!data.AccessTbl.locate(kAccessGroup, group))
        fail(QStringLiteral("no access group %1").arg(group));

    TableCursor &sessions = data.SessionTbl;
    // Filtering the session cursor to the user and walking it counts the live sessions: user 10
    // finds one row, user 11 none.
    sessions.setFilter(filterEquals(kUserName, user));
    sessions.setFiltered(true);
    int live = 0;
    for (bool found = sessions.findFirst(); found; found = sessions.findNext())
        ++live;

    // The same cursor takes the free-row filter next; every seeded row has a user and a group, so
    // this finds none and the insert branch runs.
    sessions.setFilter(QStringLiteral("[User Name] = '' AND [Access Group] = ''"));
    if (sessions.findFirst())
        sessions.edit();
    else
        sessions.insert();
    const QDateTime now = QDateTime::currentDateTime();
    sessions[kUserName].setString(QString());
    sessions[kAccessGroup].setString(QString());
    sessions[kSessionStart].setDateTime(now);
    sessions[kLastUpdate].setDateTime(now);
    sessions[kNextUpdateDue].setDateTime(now.addSecs(kHeartbeatSeconds));
    sessions.post();
    // The number is read after post, once the database has given it to the new row; the cursor is
    // then narrowed to that one row and refreshed.
    const int number = sessions[kValidation].asInteger();
    sessions.setFilter(QStringLiteral("[Validation #] = %1").arg(number));
    sessions.refresh();

    sessions.remove(); // keeps the table at its size
    return live;
}

void storeHeartbeat(TableCursor &timer)
{
    // The cursor was filtered to the heartbeat row when the data set opened, so findFirst lands on
    // that same row each time.
    if (!timer.findFirst())
        fail(QStringLiteral("the heartbeat row is gone"));
    timer.edit();
    const QDateTime now = QDateTime::currentDateTime();
    timer[kLastUpdate].setDateTime(now);
    timer[kNextUpdateDue].setDateTime(now.addSecs(kHeartbeatSeconds));
    timer.post();
}

//! The driver handle of the store's connection to \a databaseName: a sqlite3*,
//! or a PGconn* (which Qt names by its struct, "pg_conn*").
void *storeHandle(const QString &databaseName, const char *typeName)
{
    // database(name, false) fetches each registered connection without opening it; the first whose
    // database name matches and whose handle has the asked type is taken.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.databaseName() != databaseName)
            continue;
        const QVariant handle = db.driver()->handle();
        // The handle QVariant holds the raw driver pointer; its type name tells a sqlite3* from a
        // pg_conn*, and constData points at the stored pointer, which is dereferenced and
        // returned.
        if (qstrcmp(handle.typeName(), typeName) == 0)
            return *static_cast<void *const *>(handle.constData());
    }
    fail(QStringLiteral("the store has no connection to %1").arg(databaseName));
}

// --- The SQLite baseline ----------------------------------------------------

//! The timestamp text the store writes to SQLite.
QByteArray sqliteTimestamp(const QDateTime &t)
{
    // The 'T' form with milliseconds matches the timestamp text the SQLite seed writes, so both
    // kinds of row hold the same format.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toUtf8();
}

class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times; -1 reads
        // the SQL up to its terminating zero.
        if (sqlite3_prepare_v3(db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            fail(QStringLiteral("prepare failed: %1: %2").arg(QString::fromUtf8(sqlite3_errmsg(db)), sql));
    }
    ~SqliteStatement() { sqlite3_finalize(m_stmt); }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    SqliteStatement &bind(int index, const QByteArray &text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's QByteArray, often a
        // temporary, may go away before step().
        sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Bound values survive reset(); the baseline still binds every value again before each run, so
    // no run depends on an earlier one.
    SqliteStatement &bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    //! Runs the statement; true with a row to read.
    bool step()
    {
        // SQLITE_ROW means a row is ready for integer(); SQLITE_DONE means the statement finished;
        // any other code fails with the connection's error message.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(QStringLiteral("step failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        return false;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    // Returns the statement to its start so it can run again; its bound values stay.
    void reset() { sqlite3_reset(m_stmt); }
    //! Runs a statement that returns no rows.
    void run()
    {
        // The step's row, if any, is ignored; the reset readies the statement for its next use.
        step();
        reset();
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

//! The logon and heartbeat statements on a connection of their own to the
//! store's SQLite file, set up as the store sets up its own (WAL, synchronous NORMAL).
struct SqliteBaseline
{
    sqlite3 *db = nullptr;
    std::unique_ptr<SqliteStatement> locateUser, locateGroup, firstOfUser, nextOfUser, firstFree, insertRow,
        updateRow, byNumber, deleteRow, timerFirst, timerUpdate;

    explicit SqliteBaseline(const QString &file)
    {
        // SQLITE_OPEN_READWRITE without CREATE: the file must already exist, which it does because
        // Dataset::open opens the store's session on it first.
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot open %1").arg(file));
        // Waits up to 30 seconds when the store's own connection holds a lock on the same file,
        // instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 30000);
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    ~SqliteBaseline()
    {
        // All statements are finalized before sqlite3_close, which refuses to close a connection
        // that still has unfinalized statements.
        locateUser.reset(), locateGroup.reset(), firstOfUser.reset(), nextOfUser.reset(), firstFree.reset();
        insertRow.reset(), updateRow.reset(), byNumber.reset(), deleteRow.reset(), timerFirst.reset(), timerUpdate.reset();
        sqlite3_close(db);
    }

    void exec(const QString &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString text = QString::fromUtf8(error);
            sqlite3_free(error);
            fail(QStringLiteral("%1: %2").arg(text, sql));
        }
    }
    // Runs a one-column query and returns its first value, 0 when no row comes back; a NULL value
    // also reads as 0.
    qint64 scalar(const QString &sql)
    {
        SqliteStatement s(db, sql);
        const qint64 value = s.step() ? s.integer(0) : 0;
        s.reset();
        return value;
    }

    void prepare()
    {
        // LogonSql(false) leaves out RETURNING; the SQLite path uses sqlite3_last_insert_rowid
        // instead.
        const LogonSql sql(false);
        locateUser = std::make_unique<SqliteStatement>(db, sql.locateUser);
        locateGroup = std::make_unique<SqliteStatement>(db, sql.locateGroup);
        firstOfUser = std::make_unique<SqliteStatement>(db, sql.firstOfUser);
        nextOfUser = std::make_unique<SqliteStatement>(db, sql.nextOfUser);
        firstFree = std::make_unique<SqliteStatement>(db, sql.firstFree);
        insertRow = std::make_unique<SqliteStatement>(db, sql.insertRow);
        updateRow = std::make_unique<SqliteStatement>(db, sql.updateRow);
        byNumber = std::make_unique<SqliteStatement>(db, sql.byNumber);
        deleteRow = std::make_unique<SqliteStatement>(db, sql.deleteRow);
        timerFirst = std::make_unique<SqliteStatement>(db, sql.timerFirst);
        timerUpdate = std::make_unique<SqliteStatement>(db, sql.timerUpdate);
    }

    int logon(const QByteArray &user, const QByteArray &group)
    {
        if (!locateUser->bind(1, user).step())
            fail(QStringLiteral("no user %1").arg(QString::fromUtf8(user)));
        // Each statement is reset right after its row is read, so no prepared statement stays
        // mid-run between uses.
        locateUser->reset();
        if (!locateGroup->bind(1, group).step())
            fail(QStringLiteral("no access group %1").arg(QString::fromUtf8(group)));
        locateGroup->reset();

        int live = 0;
        // Walks the user's rows as the cursor does: the first row, then each next row above the
        // last number read. With one session row this runs firstOfUser and one nextOfUser that
        // finds nothing, and live ends at 1.
        bool found = firstOfUser->bind(1, user).step();
        qint64 last = found ? firstOfUser->integer(0) : 0;
        firstOfUser->reset();
        while (found) {
            ++live;
            found = nextOfUser->bind(1, user).bind(2, last).step();
            if (found)
                last = nextOfUser->integer(0);
            nextOfUser->reset();
        }

        const QByteArray empty("");
        // Both literals of the free-row filter are bound to the empty string.
        found = firstFree->bind(1, empty).bind(2, empty).step();
        qint64 number = found ? firstFree->integer(0) : 0;
        firstFree->reset();
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray start = sqliteTimestamp(now), due = sqliteTimestamp(now.addSecs(kHeartbeatSeconds));
        // A free row would be taken over by update; with none, a new row is inserted and its
        // number is the connection's last rowid.
        if (found) {
            updateRow->bind(1, empty).bind(2, empty).bind(3, start).bind(4, start).bind(5, due).bind(6, number).run();
        } else {
            insertRow->bind(1, empty).bind(2, empty).bind(3, start).bind(4, start).bind(5, due).run();
            number = sqlite3_last_insert_rowid(db);
        }
        // The number fills both placeholders of byNumber: the filter's literal and the equality on
        // the row number.
        if (!byNumber->bind(1, number).bind(2, number).step())
            fail(QStringLiteral("the new session row is gone"));
        byNumber->reset();

        // Deleting the new row keeps the session table at its seeded size, which check() verifies.
        deleteRow->bind(1, number).run();
        return live;
    }

    void heartbeat(qint64 number)
    {
        // One value fills the filter literal of timerFirst; the update then writes both times to
        // the same row.
        if (!timerFirst->bind(1, number).step())
            fail(QStringLiteral("the heartbeat row is gone"));
        timerFirst->reset();
        const QDateTime now = QDateTime::currentDateTime();
        timerUpdate->bind(1, sqliteTimestamp(now)).bind(2, sqliteTimestamp(now.addSecs(kHeartbeatSeconds))).bind(3, number).run();
    }
};

// --- The PostgreSQL baseline ------------------------------------------------

QByteArray pgTimestamp(const QDateTime &t)
{
    // PostgreSQL's timestamp input takes a space between date and time; the values are sent as
    // text parameters.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
}

//! '?' placeholders as libpq numbers them: $1, $2, ...
QString numberedPlaceholders(const QString &sql, int *count)
{
    // Every '?' is replaced in order: "a = ? AND b > ?" becomes "a = $1 AND b > $2" with *count
    // set to 2.
    QString out;
    int n = 0;
    for (const QChar c : sql) {
        if (c == u'?')
            out += QStringLiteral("$%1").arg(++n);
        else
            out += c;
    }
    *count = n;
    return out;
}

using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Runs one simple-protocol statement; the result frees itself with PQclear, and any status but a
// finished command or a row set fails with the server's message.
PgResult pgExec(PGconn *conn, const QString &sql)
{
    PgResult result(PQexec(conn, sql.toUtf8().constData()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed(), sql));
    return result;
}

class PgStatement
{
public:
    PgStatement(PGconn *conn, const QString &name, const QString &sql) : m_conn(conn), m_name(name.toUtf8())
    {
        const QString numbered = numberedPlaceholders(sql, &m_params);
        // The statement is prepared on the server under m_name with m_params untyped parameters,
        // so each later run sends only the name and the values.
        PgResult result(PQprepare(conn, m_name.constData(), numbered.toUtf8().constData(), m_params, nullptr), &PQclear);
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            fail(QStringLiteral("prepare failed: %1: %2").arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed(), sql));
    }

    //! Runs the statement with text values; the result holds its rows.
    PgResult run(std::initializer_list<QByteArray> values)
    {
        // Values go as zero-terminated text: the nullptr lengths and formats mean text parameters,
        // and the final 0 asks for text results. The array holds at most 16 values.
        const char *params[16];
        int i = 0;
        for (const QByteArray &v : values)
            params[i++] = v.constData();
        // The number of values must match the placeholders counted when preparing.
        if (i != m_params)
            fail(QStringLiteral("%1 takes %2 values").arg(QString::fromUtf8(m_name)).arg(m_params));
        PgResult result(PQexecPrepared(m_conn, m_name.constData(), m_params, params, nullptr, nullptr, 0), &PQclear);
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(QStringLiteral("%1 failed: %2").arg(QString::fromUtf8(m_name), QString::fromUtf8(PQerrorMessage(m_conn)).trimmed()));
        return result;
    }

private:
    PGconn *m_conn;
    QByteArray m_name;
    int m_params = 0;
};

bool hasRow(const PgResult &result)
{
    return PQntuples(result.get()) > 0;
}

QByteArray firstValue(const PgResult &result)
{
    // Row 0, column 0 as text: the row number the select lists put first, or the number RETURNING
    // gives back.
    return QByteArray(PQgetvalue(result.get(), 0, 0));
}

//! The logon and heartbeat statements on a libpq connection of their own to
//! the store's database.
struct PgBaseline
{
    PGconn *conn = nullptr;
    std::unique_ptr<PgStatement> locateUser, locateGroup, firstOfUser, nextOfUser, firstFree, insertRow, updateRow,
        byNumber, deleteRow, timerFirst, timerUpdate;

    explicit PgBaseline(const QString &uri)
    {
        // PQconnectdb returns a connection object whose status tells whether connecting worked;
        // the message comes from that object.
        conn = PQconnectdb(uri.toUtf8().constData());
        if (PQstatus(conn) != CONNECTION_OK)
            fail(QStringLiteral("cannot connect to %1: %2").arg(uri, QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
    }
    ~PgBaseline()
    {
        // The prepared-statement objects are released first, then the connection is finished.
        locateUser.reset(), locateGroup.reset(), firstOfUser.reset(), nextOfUser.reset(), firstFree.reset();
        insertRow.reset(), updateRow.reset(), byNumber.reset(), deleteRow.reset(), timerFirst.reset(), timerUpdate.reset();
        PQfinish(conn);
    }

    void exec(const QString &sql) { pgExec(conn, sql); }
    qint64 scalar(const QString &sql)
    {
        const PgResult result = pgExec(conn, sql);
        return hasRow(result) ? firstValue(result).toLongLong() : 0;
    }

    void prepare()
    {
        // LogonSql(true) adds RETURNING to the insert so the new row's number comes back in its
        // result.
        const LogonSql sql(true);
        // Each statement gets a fixed server-side name, unique on this connection.
        const auto make = [this](const char *name, const QString &text) {
            return std::make_unique<PgStatement>(conn, QString::fromLatin1(name), text);
        };
        locateUser = make("locate_user", sql.locateUser);
        locateGroup = make("locate_group", sql.locateGroup);
        firstOfUser = make("first_of_user", sql.firstOfUser);
        nextOfUser = make("next_of_user", sql.nextOfUser);
        firstFree = make("first_free", sql.firstFree);
        insertRow = make("insert_row", sql.insertRow);
        updateRow = make("update_row", sql.updateRow);
        byNumber = make("by_number", sql.byNumber);
        deleteRow = make("delete_row", sql.deleteRow);
        timerFirst = make("timer_first", sql.timerFirst);
        timerUpdate = make("timer_update", sql.timerUpdate);
    }

    int logon(const QByteArray &user, const QByteArray &group)
    {
        if (!hasRow(locateUser->run({user})))
            fail(QStringLiteral("no user %1").arg(QString::fromUtf8(user)));
        if (!hasRow(locateGroup->run({group})))
            fail(QStringLiteral("no access group %1").arg(QString::fromUtf8(group)));

        int live = 0;
        // The loop keeps the last result and takes the next bound number from it:
        // firstValue(found) is the row number of the row just counted.
        PgResult found = firstOfUser->run({user});
        while (hasRow(found)) {
            ++live;
            found = nextOfUser->run({user, firstValue(found)});
        }

        const QByteArray empty("");
        // Both literals of the free-row filter are bound to the empty string.
        const PgResult free = firstFree->run({empty, empty});
        QByteArray number;
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray start = pgTimestamp(now), due = pgTimestamp(now.addSecs(kHeartbeatSeconds));
        if (hasRow(free)) {
            number = firstValue(free);
            updateRow->run({empty, empty, start, start, due, number});
        } else {
            // With no free row, the insert's RETURNING row holds the new number.
            number = firstValue(insertRow->run({empty, empty, start, start, due}));
        }
        // The number, as text, fills both placeholders of byNumber.
        if (!hasRow(byNumber->run({number, number})))
            fail(QStringLiteral("the new session row is gone"));

        deleteRow->run({number});
        return live;
    }

    void heartbeat(qint64 row)
    {
        // The number goes to the server as decimal text, like every other parameter here.
        const QByteArray number = QByteArray::number(row);
        if (!hasRow(timerFirst->run({number})))
            fail(QStringLiteral("the heartbeat row is gone"));
        const QDateTime now = QDateTime::currentDateTime();
        timerUpdate->run({pgTimestamp(now), pgTimestamp(now.addSecs(kHeartbeatSeconds)), number});
    }
};

// --- Statement traces -------------------------------------------------------

//! The statements \a work runs on an SQLite connection, in order.
QStringList traceSqlite(sqlite3 *db, const std::function<void()> &work)
{
    QStringList statements;
    // A capture-free lambda converts to the C function pointer sqlite3_trace_v2 takes; the list
    // reaches it through the context pointer. For SQLITE_TRACE_STMT the last argument is the
    // statement's SQL text.
    const auto callback = [](unsigned, void *context, void *, void *text) -> int {
        static_cast<QStringList *>(context)->append(QString::fromUtf8(static_cast<const char *>(text)));
        return 0;
    };
    // Tracing is switched off on every way out, so the callback never outlives the local list it
    // appends to.
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, callback, &statements);
    try {
        work();
    } catch (...) {
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        throw;
    }
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return statements;
}

//! The messages \a work sends to a PostgreSQL server that each wait for an
//! answer: simple queries (their text) and extended-protocol executions
//! ("Execute <statement>").
QStringList tracePg(PGconn *conn, const std::function<void()> &work)
{
    char *buffer = nullptr;
    size_t size = 0;
    // open_memstream collects the trace in a growing buffer; buffer and size are final only after
    // fclose, which finish() does before they are read.
    FILE *log = open_memstream(&buffer, &size);
    PQtrace(conn, log);
    // Without timestamps each trace line is only its tab-separated fields.
    PQsetTraceFlags(conn, PQTRACE_SUPPRESS_TIMESTAMPS);
    const auto finish = [&] {
        PQuntrace(conn);
        std::fclose(log);
    };
    try {
        work();
    } catch (...) {
        finish();
        std::free(buffer);
        throw;
    }
    finish();
    const QString text = QString::fromUtf8(buffer, qsizetype(size));
    std::free(buffer);

    // Lines read "F <length> <message> <contents>"; F is what the client sent.
    QStringList statements;
    QString bound;
    for (const QString &line : text.split(u'\n')) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() < 3 || parts[0] != u"F")
            continue;
        // The fields after the message name are the message contents, joined back with spaces.
        const QString contents = parts.mid(3).join(u' ').trimmed();
        if (parts[2] == u"Query") {
            // Query contents are the SQL in quotes; mid(1, size - 2) drops the first and last
            // character.
            statements << contents.mid(1, contents.size() - 2); // without its quotes
        } else if (parts[2] == u"Bind") {
            const QStringList words = contents.split(u' ');
            // Bind contents start with the portal name; the second word is the prepared
            // statement's name, kept until the Sync that follows.
            bound = words.size() > 1 ? words[1] : QString();
        } else if (parts[2] == u"Sync") {
            // Each Sync ends one extended-protocol run, so the run is listed once as Execute of
            // the last bound statement.
            statements << QStringLiteral("Execute %1").arg(bound);
        }
    }
    return statements;
}

//! "12 statements: 8 SELECT, 1 INSERT, ..." by the first word of each.
QString statementSummary(const QStringList &statements)
{
    // QMap sorts its keys, so the order of first appearance is kept in a separate list. Example:
    // "SELECT a", "select b", "INSERT c" give "3 (2 SELECT, 1 INSERT)", since the first word is
    // upper-cased.
    QMap<QString, int> kinds;
    QStringList order;
    for (const QString &s : statements) {
        const QString word = s.section(u' ', 0, 0).toUpper();
        if (!kinds.contains(word))
            order << word;
        ++kinds[word];
    }
    QStringList parts;
    for (const QString &word : order)
        parts << QStringLiteral("%1 %2").arg(kinds[word]).arg(word);
    return QStringLiteral("%1 (%2)").arg(statements.size()).arg(parts.join(QStringLiteral(", ")));
}

// --- Clean-up and the PostgreSQL server ------------------------------------

// What an interrupted run must undo: the server it started and its temporary
// folder. The handler only runs programs (vfork and execv are safe there).
char g_clusterProgram[4096];
// Fixed buffers filled in ordinary code, so the handler reads the paths without allocating;
// g_clusterRunning is set only after the program and info paths are in place.
char g_clusterInfo[4096];
char g_workDir[4096];
volatile std::sig_atomic_t g_clusterRunning = 0;

void runAndWait(char *const argv[])
{
    // In the child, execv replaces the process; if it fails, the child leaves with status 127
    // through _exit. A failed vfork, with a negative pid, is passed over.
    const pid_t pid = ::vfork();
    if (pid == 0) {
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    if (pid > 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

void cleanUpOnSignal(int signal)
{
    // Stops the throwaway server before the work folder that holds its info file is removed.
    if (g_clusterRunning) {
        char stop[] = "stop";
        char *const argv[] = {g_clusterProgram, stop, g_clusterInfo, nullptr};
        runAndWait(argv);
    }
    if (g_workDir[0]) {
        char rm[] = "/bin/rm", rf[] = "-rf";
        char *const argv[] = {rm, rf, g_workDir, nullptr};
        runAndWait(argv);
    }
    // Restoring the default action and raising the signal again ends the process with that
    // signal's usual status.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void cleanUpOnSignals(const QString &workDir)
{
    // qstrncpy truncates to the buffer size and always writes a terminating zero.
    qstrncpy(g_workDir, QFile::encodeName(workDir).constData(), sizeof g_workDir);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, cleanUpOnSignal);
}

//! The PostgreSQL server of the run: the one QV_BENCH_PG_URI names, or a
//! throwaway one started with qv_pgcluster and stopped when this goes.
class PgServer
{
public:
    explicit PgServer(const QString &workDir)
    {
        // A non-empty QV_BENCH_PG_URI means visiting a server: nothing is started and m_started
        // stays false, so the destructor only drops the databases made here.
        const QByteArray given = qgetenv("QV_BENCH_PG_URI");
        if (!given.isEmpty()) {
            m_adminUri = QString::fromUtf8(given);
            return;
        }
        // qv_pgcluster is looked for next to the bench's own executable.
        m_program = QCoreApplication::applicationDirPath() + QStringLiteral("/qv_pgcluster");
        m_info = workDir + QStringLiteral("/pgcluster.info");
        if (!QFile::exists(m_program))
            fail(QStringLiteral("%1 is missing: build the project, or set QV_BENCH_PG_URI").arg(m_program));
        qstrncpy(g_clusterProgram, QFile::encodeName(m_program).constData(), sizeof g_clusterProgram);
        qstrncpy(g_clusterInfo, QFile::encodeName(m_info).constData(), sizeof g_clusterInfo);
        m_started = true; // a half-started server is stopped too
        g_clusterRunning = 1;
        // If the start throws, stopCluster still runs and the exception goes on up to run().
        try {
            m_adminUri = startCluster();
        } catch (...) {
            stopCluster();
            throw;
        }
    }

    ~PgServer()
    {
        if (m_started) {
            stopCluster();
        } else {
            // A server we only visit keeps running: take our databases away again.
            PGconn *admin = PQconnectdb(m_adminUri.toUtf8().constData());
            if (PQstatus(admin) == CONNECTION_OK) {
                // FORCE ends other connections to the database so the drop does not wait on them;
                // results are cleared unchecked, since this runs in a destructor.
                for (const QString &name : std::as_const(m_databases))
                    PQclear(PQexec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(q(name)).toUtf8().constData()));
            }
            PQfinish(admin);
        }
    }
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    //! Makes an empty database and returns its URI.
    QString createDatabase(const QString &name)
    {
        // A fresh admin connection for each call; the guard finishes it on every path, including
        // fail().
        PGconn *admin = PQconnectdb(m_adminUri.toUtf8().constData());
        std::unique_ptr<PGconn, decltype(&PQfinish)> guard(admin, &PQfinish);
        if (PQstatus(admin) != CONNECTION_OK)
            fail(QStringLiteral("cannot connect to %1: %2")
                     .arg(QUrl(m_adminUri).toString(QUrl::RemovePassword), QString::fromUtf8(PQerrorMessage(admin)).trimmed()));
        // The name is quoted, so the server takes it exactly as given.
        pgExec(admin, QStringLiteral("CREATE DATABASE %1").arg(q(name)));
        // Remembered so a visited server gets these databases dropped again.
        m_databases << name;
        QUrl url(m_adminUri);
        url.setPath(QLatin1Char('/') + name);
        return url.toString();
    }

private:
    //! Starts the server and returns the URI of its "postgres" database.
    QString startCluster()
    {
        // QProcess::execute waits for qv_pgcluster to finish; a non-zero exit status fails the
        // start.
        if (QProcess::execute(m_program, {QStringLiteral("start"), m_info}) != 0)
            fail(QStringLiteral("qv_pgcluster could not start a PostgreSQL server"));
        QMap<QString, QString> info;
        QFile file(m_info);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                // Lines read key=value; a line with no '=', or one starting with it, is skipped.
                const int eq = line.indexOf('=');
                if (eq > 0)
                    info.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
            }
        }
        // Only the port is required; user and host may come out empty in the URI.
        if (info.value(QStringLiteral("port")).isEmpty())
            fail(QStringLiteral("qv_pgcluster wrote no port to %1").arg(m_info));
        return QStringLiteral("postgresql://%1@%2:%3/postgres")
            .arg(info.value(QStringLiteral("user")), info.value(QStringLiteral("host")), info.value(QStringLiteral("port")));
    }

    void stopCluster()
    {
        QProcess::execute(m_program, {QStringLiteral("stop"), m_info});
        // Cleared so the signal handler does not stop the server a second time.
        g_clusterRunning = 0;
    }

    QString m_adminUri;
    QString m_program;
    QString m_info;
    bool m_started = false;
    QStringList m_databases;
};

// --- One data set on one backend --------------------------------------------

//! One internal database filled to one size, with the store's cursors open on
//! it as the program keeps them, and the baseline's statements prepared beside it.
struct Dataset
{
    QString backend; //!< "SQLite" or "PostgreSQL"
    int users = 0;
    int sessions = 0;
    // Where the data lives; its kind chooses which baseline open() makes, and isPostgres() reads
    // it.
    StoreLocation location;
    // The security data module with its cursors, opened once in open() and reused by every
    // iteration.
    TBaseData store;
    // open() sets exactly one of sqlite and pg; rawExec, rawScalar and the baseline calls choose
    // by which is set.
    std::unique_ptr<SqliteBaseline> sqlite;
    std::unique_ptr<PgBaseline> pg;
    // Number of the session row every heartbeat rewrites: the smallest Validation # after seeding.
    qint64 heartbeatRow = 0;

    bool isPostgres() const { return location.kind() == StoreLocation::Kind::PostgreSQL; }
    QString sizeText() const { return QStringLiteral("%1 users/%2 sessions").arg(users).arg(sessions); }

    void open(const StoreLocation &where, int userCount, int sessionCount)
    {
        location = where;
        users = userCount;
        sessions = sessionCount;
        backend = isPostgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
        store.ownSession.open(location); // makes the tables
        // The baseline connection is opened after the store has made the tables, and the seed runs
        // through it.
        if (isPostgres())
            pg = std::make_unique<PgBaseline>(location.text());
        else
            sqlite = std::make_unique<SqliteBaseline>(location.sqliteFile());
        for (const QString &sql : seedStatements(isPostgres(), users, sessions))
            rawExec(sql);
        // Logons delete only the row each one wrote, so this seeded row stays for every heartbeat.
        heartbeatRow = rawScalar(QStringLiteral("SELECT min(\"Validation #\") FROM \"session\""));
        // Preparing needs the tables to exist, so it follows the store's open and the seed.
        if (pg)
            pg->prepare();
        else
            sqlite->prepare();

        // The cursors open after seeding, so they start on the filled tables.
        store.UserTbl.open();
        store.AccessTbl.open();
        store.SessionTbl.open();
        // The heartbeat cursor is filtered before it opens, so it holds the one row from the
        // start.
        store.SessTimerTbl.setFilter(QStringLiteral("[Validation #] = %1").arg(heartbeatRow));
        store.SessTimerTbl.setFiltered(true);
        store.SessTimerTbl.open();
    }

    void rawExec(const QString &sql) { pg ? pg->exec(sql) : sqlite->exec(sql); }
    qint64 rawScalar(const QString &sql) { return pg ? pg->scalar(sql) : sqlite->scalar(sql); }

    int baselineLogon(const QByteArray &user, const QByteArray &group)
    {
        return pg ? pg->logon(user, group) : sqlite->logon(user, group);
    }
    void baselineHeartbeat() { pg ? pg->heartbeat(heartbeatRow) : sqlite->heartbeat(heartbeatRow); }

    QStringList traceStore(const std::function<void()> &work)
    {
        if (isPostgres())
            return tracePg(static_cast<PGconn *>(storeHandle(QUrl(location.text()).path().mid(1), "pg_conn*")), work);
        return traceSqlite(static_cast<sqlite3 *>(storeHandle(location.sqliteFile(), "sqlite3*")), work);
    }
    QStringList traceBaseline(const std::function<void()> &work)
    {
        return pg ? tracePg(pg->conn, work) : traceSqlite(sqlite->db, work);
    }

    //! Both sides log the same user on (one with a live session) and must see
    //! the same; the session table must keep its size. Returns the statement
    //! traces of one logon and one heartbeat on each side.
    struct Traces
    {
        QStringList storeLogon, baselineLogon, storeHeartbeat, baselineHeartbeat;
    };
    Traces check()
    {
        // With a step of 10, user 10 in group2 has exactly one seeded session row.
        const int index = usersPerSession(users, sessions);
        const QString user = userName(index), group = groupOf(index);
        storeLogon(store, user, group); // prepares what a logon keeps prepared, so the trace shows one steady logon
        Traces traces;
        int storeLive = 0, baselineLive = 0;
        traces.storeLogon = traceStore([&] { storeLive = storeLogon(store, user, group); });
        traces.baselineLogon = traceBaseline([&] { baselineLive = baselineLogon(user.toUtf8(), group.toUtf8()); });
        // Both sides must count the one seeded session of this user.
        if (storeLive != 1 || baselineLive != 1)
            fail(QStringLiteral("%1: %2 has one session, the store found %3 and the baseline %4")
                     .arg(backend, user).arg(storeLive).arg(baselineLive));
        // An untraced heartbeat first, as for the logon, so the traced one is a steady one.
        storeHeartbeat(store.SessTimerTbl);
        traces.storeHeartbeat = traceStore([&] { storeHeartbeat(store.SessTimerTbl); });
        traces.baselineHeartbeat = traceBaseline([&] { baselineHeartbeat(); });
        // Every logon deletes the row it added, so the count must still equal the seeded number.
        const qint64 rows = rawScalar(QStringLiteral("SELECT count(*) FROM \"session\""));
        if (rows != sessions)
            fail(QStringLiteral("%1: the session table holds %2 rows, not %3").arg(backend).arg(rows).arg(sessions));
        return traces;
    }
};

// --- Results ----------------------------------------------------------------

//! Prints as the console reporter does and keeps the real time per iteration
//! of every benchmark by name.
class KeepingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Only plain iteration runs count: aggregates such as mean or median, failed runs and
            // runs without iterations are left out.
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;
            // Keyed by the name given at registration; with repetitions, their per-iteration times
            // are averaged.
            Mean &mean = m_seconds[run.run_name.function_name];
            // Accumulated real time over iterations gives seconds per iteration: 0.5 s over 20,000
            // iterations is 25 microseconds.
            mean.sum += run.real_accumulated_time / double(run.iterations);
            ++mean.count;
        }
    }

    //! Seconds per iteration; negative when the benchmark did not run.
    double seconds(const std::string &name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? -1.0 : it->second.sum / it->second.count;
    }

private:
    struct Mean
    {
        double sum = 0;
        int count = 0;
    };
    std::map<std::string, Mean> m_seconds;
};

std::string benchName(const QString &workload, const Dataset &data, const char *side)
{
    // Example: logon, SQLite, 1,000 users, store gives "logon/sqlite/1000users/store"; printTable
    // builds the same names to look the results up.
    return QStringLiteral("%1/%2/%3users/%4")
        .arg(workload, data.backend.toLower())
        .arg(data.users)
        .arg(QString::fromLatin1(side))
        .toStdString();
}

//! Runs \a body, turning a failure into an error of the benchmark.
template<typename Body>
void guarded(benchmark::State &state, Body body)
{
    // Only std::exception is caught; SkipWithError marks this benchmark as failed and the others
    // still run.
    try {
        body();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void registerBenchmarks(Dataset &data, bool heartbeat)
{
    // The lambdas hold a reference to the data set, which must live until RunSpecifiedBenchmarks
    // returns; run() clears the sets only after that.
    benchmark::RegisterBenchmark(benchName(QStringLiteral("logon"), data, "store").c_str(), [&data](benchmark::State &state) {
        guarded(state, [&] {
            // A fresh LogonOrder for each run, so every run walks the users in the same order.
            LogonOrder order(data.users);
            for (auto _ : state) {
                const int i = order.next();
                // DoNotOptimize keeps the returned count in use so the call is not optimized away.
                benchmark::DoNotOptimize(storeLogon(data.store, userName(i), groupOf(i)));
            }
        });
    })->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(benchName(QStringLiteral("logon"), data, "baseline").c_str(), [&data](benchmark::State &state) {
        guarded(state, [&] {
            LogonOrder order(data.users);
            for (auto _ : state) {
                const int i = order.next();
                benchmark::DoNotOptimize(data.baselineLogon(userName(i).toUtf8(), groupOf(i).toUtf8()));
            }
        });
    })->UseRealTime()->Unit(benchmark::kMicrosecond);
    // Heartbeats are registered only for the larger data sets.
    if (!heartbeat)
        return;
    benchmark::RegisterBenchmark(benchName(QStringLiteral("heartbeat"), data, "store").c_str(), [&data](benchmark::State &state) {
        guarded(state, [&] {
            for (auto _ : state)
                storeHeartbeat(data.store.SessTimerTbl);
        });
    })->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(benchName(QStringLiteral("heartbeat"), data, "baseline").c_str(), [&data](benchmark::State &state) {
        guarded(state, [&] {
            for (auto _ : state)
                data.baselineHeartbeat();
        });
    })->UseRealTime()->Unit(benchmark::kMicrosecond);
}

QString micros(double seconds)
{
    // A negative value means no result and prints "-"; 0.0000253 seconds prints "25.3 us".
    return seconds < 0 ? QStringLiteral("-") : QStringLiteral("%1 us").arg(seconds * 1e6, 0, 'f', 1);
}

void printTable(const KeepingReporter &results, const std::vector<Dataset *> &sets)
{
    struct Line
    {
        QString workload, backend, size;
        double store, baseline;
    };
    std::vector<Line> lines;
    for (const char *workload : {"logon", "heartbeat"}) {
        for (const Dataset *data : sets) {
            const QString w = QString::fromLatin1(workload);
            const double store = results.seconds(benchName(w, *data, "store"));
            const double baseline = results.seconds(benchName(w, *data, "baseline"));
            // A line is printed when either side has a result.
            if (store >= 0 || baseline >= 0)
                lines.push_back({w, data->backend, data->sizeText(), store, baseline});
        }
    }
    std::printf("\n%-10s %-11s %-26s %12s %12s %7s  %s\n", "workload", "backend", "data", "store/op", "baseline/op",
                "ratio", "goal");
    for (const Line &l : lines) {
        // A ratio needs both times and a baseline above zero: store 30 us and baseline 20 us give
        // 1.50x, within 2x.
        const bool both = l.store >= 0 && l.baseline > 0;
        const double ratio = both ? l.store / l.baseline : 0;
        std::printf("%-10s %-11s %-26s %12s %12s %7s  within 2x: %s\n", qPrintable(l.workload), qPrintable(l.backend),
                    qPrintable(l.size), qPrintable(micros(l.store)), qPrintable(micros(l.baseline)),
                    both ? qPrintable(QStringLiteral("%1x").arg(ratio, 0, 'f', 2)) : "-",
                    !both ? "-" : ratio <= 2.0 ? "yes" : "NO");
    }
    // The same logon on both sizes: the time should not grow with the tables.
    for (const char *backend : {"SQLite", "PostgreSQL"}) {
        std::vector<std::pair<const Dataset *, double>> logons; // smallest first
        // Sets are kept smallest first for each backend, so front and back are the smallest and
        // largest size.
        for (const Dataset *data : sets) {
            const double t = results.seconds(benchName(QStringLiteral("logon"), *data, "store"));
            if (data->backend == QLatin1String(backend) && t > 0)
                logons.emplace_back(data, t);
        }
        // Needs both sizes: 1,000 users at 40 us and 10,000 users at 44 us print 1.10x.
        if (logons.size() >= 2)
            std::printf("logon on %s: %s takes %.2fx the time of %s\n", backend, qPrintable(logons.back().first->sizeText()),
                        logons.back().second / logons.front().second, qPrintable(logons.front().first->sizeText()));
    }
}

void printTraces(const Dataset &data, const Dataset::Traces &traces, bool full)
{
    // On PostgreSQL the trace counts requests the client sends, not statements run inside the
    // server.
    const char *unit = data.isPostgres() ? "requests to the server" : "statements run";
    std::printf("%s, %s per logon: store %s; baseline %s\n", qPrintable(data.backend), unit,
                qPrintable(statementSummary(traces.storeLogon)), qPrintable(statementSummary(traces.baselineLogon)));
    std::printf("%s, %s per heartbeat: store %s; baseline %s\n", qPrintable(data.backend), unit,
                qPrintable(statementSummary(traces.storeHeartbeat)), qPrintable(statementSummary(traces.baselineHeartbeat)));
    // Without --show-statements only the summaries are printed.
    if (!full)
        return;
    const auto list = [](const char *title, const QStringList &statements) {
        std::printf("  %s:\n", title);
        for (const QString &s : statements)
            std::printf("    %s\n", qPrintable(s));
    };
    list("store logon", traces.storeLogon);
    list("baseline logon", traces.baselineLogon);
    list("store heartbeat", traces.storeHeartbeat);
    list("baseline heartbeat", traces.baselineHeartbeat);
}

int run(bool showStatements)
{
    // XXXXXX is replaced to make a unique folder; it is removed when work goes out of scope, and
    // by the signal handler on SIGINT, SIGTERM or SIGHUP.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/qv-bench-store-XXXXXX"));
    if (!work.isValid())
        fail(QStringLiteral("cannot make a temporary folder"));
    // Set before the server starts, so an interrupted start still removes the folder.
    cleanUpOnSignals(work.path());

    struct Size
    {
        int users, sessions;
    };
    // Both sizes have ten users for each session row.
    const Size sizes[] = {{1000, 100}, {10000, 1000}};

    // The server outlives the data sets: they are closed before it stops.
    PgServer server(work.path());
    std::vector<std::unique_ptr<Dataset>> sets;
    for (const Size &size : sizes) {
        // Each SQLite data set gets its own folder, named by its user count.
        const QString dir = work.path() + QStringLiteral("/sqlite-%1").arg(size.users);
        QDir().mkpath(dir);
        sets.push_back(std::make_unique<Dataset>());
        sets.back()->open(StoreLocation::parse(dir), size.users, size.sessions);
    }
    for (const Size &size : sizes) {
        // The process id in the name keeps runs that share a visited server apart.
        const QString uri = server.createDatabase(
            QStringLiteral("qv_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(size.users));
        sets.push_back(std::make_unique<Dataset>());
        sets.back()->open(StoreLocation::parse(uri), size.users, size.sessions);
    }

    std::vector<Dataset *> all;
    for (const auto &data : sets) {
        all.push_back(data.get());
        // Only the larger size prints traces and registers heartbeats.
        const bool large = data->users == sizes[1].users;
        // check() runs before any benchmark, so a mismatch stops the bench before timing starts.
        const Dataset::Traces traces = data->check();
        if (large)
            printTraces(*data, traces, showStatements);
        registerBenchmarks(*data, large);
    }
    // Flushes the trace lines before the reporter starts writing.
    std::fflush(stdout);

    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(reporter, all);
    // The data sets close here, before server goes out of scope and stops the PostgreSQL server.
    sets.clear();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Google Benchmark removes the options it knows from argv, so anything left is either
    // --show-statements or unknown.
    benchmark::Initialize(&argc, argv);
    bool showStatements = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--show-statements") == 0) {
            showStatements = true;
        } else {
            std::fprintf(stderr, "bench_store: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // The Qt application object is made after the options are read; run() needs it for the
    // executable's folder and the process id.
    QCoreApplication app(argc, argv);
    // A failure while setting up ends the program with status 1 and its message.
    try {
        return run(showStatements);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_store: %s\n", e.what());
        return 1;
    }
}
