// The SQL record source and the date group expressions on PostgreSQL, on the
// test run's server: dates and booleans as PostgreSQL gives them, texts
// ordered by code point, a refused logon with the server's own message, and
// a cancel of a query that would run for half a minute.
#include "printengine/job/reportrunner.h"
#include "printengine/job/sqldialect.h"
#include "printengine/job/sqlrecordsource.h"

#include "dategroupcases.h"
#include "support/pgserver.h"
#include "support/testsupport.h"
#include "sourcerows.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qv::pe;
using namespace qv::test;

using qv::test::readAll;

namespace {

// The server the test run uses, and a scratch database on it. An empty database name means setup
// failed, and every test checks for that first.
struct PgFixture
{
    PgServer server;
    QString database;
};

//! A scratch database with customers and orders; empty database on failure.
PgFixture makeDatabase()
{
    PgFixture f;
    QString error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_TRUE(pgServer(&f.server, &error)) << error.toStdString();
    f.database = createScratchDatabase(f.server, &error);
    EXPECT_FALSE(f.database.isEmpty()) << error.toStdString();
    {
        // The "setup" connection is scoped to this block so it is closed before removeDatabase is
        // called.
        QSqlDatabase db = openPg(f.server, f.database, QStringLiteral("setup"));
        EXPECT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        // The rows hold the edge cases: order 12's customer 9 does not exist, order 13 has no
        // date, order 11 has no amount, customer 5 has no name and customer 3 has no vip value.
        for (const char *sql : {
                 "CREATE TABLE customers (customer_id integer, name varchar(40), vip boolean)",
                 "CREATE TABLE orders (order_id integer, customer_id integer, order_date date, amount numeric(12,2))",
                 "INSERT INTO customers VALUES (1, 'zeta', true), (2, 'Zoë', false), (3, 'Ärger', NULL), (4, 'abc', true),"
                 " (5, NULL, false)",
                 "INSERT INTO orders VALUES (10, 1, '2024-01-05', 100.5), (11, 2, '2024-02-29', NULL),"
                 " (12, 9, '2024-03-01', 7), (13, 3, NULL, 20), (14, 4, '2023-12-31', 55.25), (15, 5, '2024-06-30', 3)",
             })
            EXPECT_TRUE(q.exec(QString::fromUtf8(sql))) << sql << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    return f;
}

// Builds a table read over a connection to the fixture's server. Fields are added in list order,
// so their position is the field index used in SourceField.
ReportTable pgTable(const PgFixture &f, const QString &name, const QString &dbTable,
                    std::initializer_list<std::pair<const char *, FieldType>> fields)
{
    ReportTable t;
    t.name = name;
    t.location.kind = TableLocation::Kind::Connection;
    t.location.driver = QStringLiteral("QPSQL");
    t.location.host = f.server.host;
    t.location.port = f.server.port;
    t.location.user = f.server.user;
    t.location.database = f.database;
    t.location.table = dbTable;
    for (const auto &[field, type] : fields)
        t.fields << TableField{QString::fromUtf8(field), type, {}};
    return t;
}

ReportDefinition salesReport(const PgFixture &f, TableLink::Join join)
{
    ReportDefinition r;
    r.tables << pgTable(f, QStringLiteral("Orders"), QStringLiteral("orders"),
                        {{"OrderId", FieldType::Number}, {"CustomerId", FieldType::Number}, {"OrderDate", FieldType::Date},
                         {"Amount", FieldType::Currency}})
             << pgTable(f, QStringLiteral("Customers"), QStringLiteral("customers"),
                        {{"CustomerId", FieldType::Number}, {"Name", FieldType::String}, {"Vip", FieldType::Boolean}});
    r.links << TableLink{QStringLiteral("Orders"), QStringLiteral("CustomerId"), QStringLiteral("Customers"),
                         QStringLiteral("CustomerId"), join};
    return r;
}

} // namespace

TEST(SqlRecordSourcePg, JoinsOrdersAndConvertsPostgreSqlValues)
{
    const PgFixture f = makeDatabase();
    ASSERT_FALSE(f.database.isEmpty());
    {
        const ReportDefinition report = salesReport(f, TableLink::Join::LeftOuter);
        // The slots are OrderId, OrderDate, Amount, Customers.Name and Customers.Vip.
        SqlRecordSource source(report, {{0, 0}, {0, 2}, {0, 3}, {1, 1}, {1, 2}});
        ASSERT_TRUE(source.open()) << source.error().toStdString();
        // setOrder takes a slot index into the source's field list, not a table field index. It is
        // called after open() and before the first next().
        ASSERT_TRUE(source.setOrder({{0, SortDirection::Ascending}}));
        // Under the left outer join, order 12 (customer 9) gets null name and vip. Customer 5 has
        // a null name but a real vip value of false. Amounts are shown as currency with two
        // decimals, and a null amount stays null.
        EXPECT_EQ(readAll(source, 5), QStringList({"10 | Date(2024,1,5) | $100.50 | \"zeta\" | TRUE",
                                                   "11 | Date(2024,2,29) | null | \"Zoë\" | FALSE",
                                                   "12 | Date(2024,3,1) | $7.00 | null | null",
                                                   "13 | null | $20.00 | \"Ärger\" | null",
                                                   "14 | Date(2023,12,31) | $55.25 | \"abc\" | TRUE",
                                                   "15 | Date(2024,6,30) | $3.00 | null | FALSE"}));
    }
    struct Case
    {
        const char *name;
        SourceField field;
        SortDirection direction;
        QStringList values;
    };
    // Texts sort by code point: "Z" < "a" < "z" < "Ä", with nulls first ascending and last
    // descending. When only Orders fields are read, the link is not applied, so order 12 still
    // appears and the date and currency lists have six values.
    const Case cases[] = {
        {"text ascending", {1, 1}, SortDirection::Ascending, {"null", "\"Zoë\"", "\"abc\"", "\"zeta\"", "\"Ärger\""}},
        {"text descending", {1, 1}, SortDirection::Descending, {"\"Ärger\"", "\"zeta\"", "\"abc\"", "\"Zoë\"", "null"}},
        {"date ascending", {0, 2}, SortDirection::Ascending,
         {"null", "Date(2023,12,31)", "Date(2024,1,5)", "Date(2024,2,29)", "Date(2024,3,1)", "Date(2024,6,30)"}},
        {"currency descending", {0, 3}, SortDirection::Descending, {"$100.50", "$55.25", "$20.00", "$7.00", "$3.00", "null"}},
    };
    const ReportDefinition report = salesReport(f, TableLink::Join::Inner);
    for (const Case &c : cases) {
        // Each source reads a single field, so slot 0 is the one ordered by.
        SqlRecordSource source(report, {c.field});
        ASSERT_TRUE(source.open()) << source.error().toStdString();
        ASSERT_TRUE(source.setOrder({{0, c.direction}})) << c.name;
        // The generated SQL is printed when the rows differ, to show what the server was asked.
        EXPECT_EQ(readAll(source, 1), c.values) << c.name << ": " << source.sql().toStdString();
    }
}

TEST(SqlRecordSourcePg, RefusedLogonGivesTheServersMessage)
{
    const PgFixture f = makeDatabase();
    ASSERT_FALSE(f.database.isEmpty());
    ReportDefinition report = salesReport(f, TableLink::Join::Inner);
    // A logon user set on the table replaces the location's user. The server rejects that role,
    // and its message must reach the error.
    report.tables[0].logon.user = QStringLiteral("nobody_here");
    SqlRecordSource source(report, {{0, 0}});
    EXPECT_FALSE(source.open());
    // The error is prefixed with the table name and carries the server's own text.
    EXPECT_EQ(source.errorCode(), RunDatabaseError);
    EXPECT_TRUE(source.error().startsWith(QStringLiteral("table \"Orders\": ")));
    EXPECT_TRUE(source.error().contains(QStringLiteral("role \"nobody_here\" does not exist"))) << source.error().toStdString();
}

TEST(SqlRecordSourcePg, CancelEndsARunningQuery)
{
    const PgFixture f = makeDatabase();
    ASSERT_FALSE(f.database.isEmpty());
    ReportDefinition report;
    // No database table is named; the table is read through its query instead.
    report.tables << pgTable(f, QStringLiteral("Slow"), {}, {{"N", FieldType::Number}});
    // The server sleeps 30 seconds before it returns the only row.
    report.tables[0].location.query = QStringLiteral("SELECT 1 AS n FROM pg_sleep(30)");
    SqlRecordSource source(report, {{0, 0}});

    // The source is opened and read on a thread of its own, as a run does.
    std::atomic<bool> done{false};
    // Starts as true so that only a next() that really returned false passes. It is read only
    // after join().
    bool gotRow = true;
    std::thread reader([&] {
        std::vector<FormulaValue> values(1);
        EXPECT_TRUE(source.open()) << source.error().toStdString();
        gotRow = source.next(values);
        done = true;
    });
    // Cancel once the server runs the query.
    QSqlDatabase watch = openPg(f.server, f.database, QStringLiteral("watch"));
    ASSERT_TRUE(watch.isOpen());
    EXPECT_TRUE(waitUntil([&] {
        QSqlQuery q(watch);
        return q.exec(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE wait_event = 'PgSleep'"
                                     " AND datname = current_database()"))
               && q.next();
    }));
    source.cancel();
    // Bounded wait on the condition; without the cancel the query takes 30 s.
    EXPECT_TRUE(waitUntil([&] { return done.load(); }, std::chrono::seconds(25)));
    reader.join();
    // Dropping the last handle to "watch" before removeDatabase keeps the connection from still
    // being in use.
    watch = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("watch"));
    // The cancelled query yields no row and ends as a cancel, not as an error.
    EXPECT_FALSE(gotRow);
    EXPECT_TRUE(source.isCancelled());
    EXPECT_EQ(source.errorCode(), 0);
}

TEST(SqlDialectPg, DateGroupsStartOnTheirFirstDayInPostgreSql)
{
    const PgFixture f = makeDatabase();
    ASSERT_FALSE(f.database.isEmpty());
    {
        QSqlDatabase db = openPg(f.server, f.database, QStringLiteral("dialect"));
        ASSERT_TRUE(db.isOpen());
        QSqlQuery q(db);
        // Both a date column and a timestamp column are checked, and a time on the timestamp must
        // not move the group start.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE d (day date, at timestamp)")));
        for (const QDate &day : dateGroupDays()) {
            ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO d VALUES (?, ?)")));
            q.addBindValue(day);
            // Each timestamp is the last second of its day.
            q.addBindValue(QDateTime(day, QTime(23, 59, 59)));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        // A row of NULLs checks that each expression gives NULL.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO d VALUES (NULL, NULL)")));
        for (int condition = 0; condition < dateConditionCount; ++condition) {
            for (const char *column : {"day", "at"}) {
                const QString expression = dateGroupStart(SqlDialect::Postgres, condition, QString::fromLatin1(column));
                ASSERT_TRUE(q.exec(QStringLiteral("SELECT day, %1 FROM d").arg(expression))) << q.lastError().text().toStdString();
                int rows = 0;
                while (q.next()) {
                    ++rows;
                    if (q.value(0).isNull()) {
                        EXPECT_TRUE(q.value(1).isNull()) << condition;
                        continue;
                    }
                    // The grouped value is compared as a date, whether the expression returns a
                    // date or a timestamp.
                    const QDate day = q.value(0).toDate();
                    EXPECT_EQ(q.value(1).toDate(), dateGroupStartOf(day, condition))
                        << "condition " << condition << " of " << column << " " << day.toString(Qt::ISODate).toStdString();
                }
                // Every day plus the NULL row must come back.
                EXPECT_EQ(rows, dateGroupDays().size() + 1);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dialect"));
}
