/*
 * Checks that the PostgreSQL path of the sales data generator fills a scratch database with the
 * same rows and report totals as the SQLite path given the same options, and that it refuses
 * filled tables, rolls back on interruption and names the reason for bad locations.
 * PgFixture::SetUp finds the server and makes a fresh database before each test body runs. The
 * local Db class holds one named Qt SQL connection to either an SQLite file or that database, runs
 * checking queries and turns their results into comparable text or cent amounts. Db objects are
 * scoped so that each is gone before another with the same connection name is made.
 */
#include "generator/salesdata.h"
#include "support/pgserver.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <map>

using namespace qv::samples;

namespace {

// The eight sample tables whose rows are compared between engines and whose presence is checked
// after a rollback.
const char *const kTables[] = {"regions", "branches", "shops", "customers", "product_groups", "products", "orders",
                               "order_lines"};

//! One connection to a made database for the checks of one test.
class Db
{
public:
    //! An SQLite file.
    explicit Db(const QString &path) : m_name(QStringLiteral("check-sqlite"))
    {
        // A named connection keeps the checks off Qt's default connection; the same name is what
        // the destructor removes.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
    }
    //! A database on the test run's PostgreSQL server.
    Db(const qv::test::PgServer &server, const QString &database) : m_name(QStringLiteral("check-") + database)
    {
        // Only the open state is checked here, so a failed open shows up as a test failure and
        // later queries fail too.
        EXPECT_TRUE(qv::test::openPg(server, database, m_name).isOpen());
    }
    ~Db()
    {
        // The temporary handle from database() is gone before removeDatabase runs, so Qt does not
        // find the connection still in use.
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // Records a failure with the SQL and the driver's error text and returns the outcome, so
    // callers can ASSERT on setup statements.
    bool exec(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        const bool ok = query.exec(sql);
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        return ok;
    }

    //! Every row of \a sql, its values as texts that are the same for the same
    //! value in either database (dates in ISO form, numbers in full).
    QStringList rows(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        // Rows are read once in order, so the driver need not keep earlier ones.
        query.setForwardOnly(true);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i) {
                const QVariant value = query.value(i);
                // Qt's PostgreSQL driver gives date columns as QDate, while SQLite gives the
                // stored text, so ISO form makes both read like 2023-04-05. Doubles get 17
                // significant digits so a difference in the last bit shows: 0.1 becomes
                // 0.10000000000000001.
                if (value.typeId() == QMetaType::QDate)
                    values << value.toDate().toString(Qt::ISODate);
                else if (value.typeId() == QMetaType::Double)
                    values << QString::number(value.toDouble(), 'g', 17);
                else
                    values << value.toString();
            }
            // Each row becomes one string, so a whole table compares as one list.
            rows << values.join(u'|');
        }
        return rows;
    }

    //! Key and amount in cents of each row of \a sql (key, amount).
    std::map<QString, qint64> cents(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        std::map<QString, qint64> totals;
        while (query.next())
            totals[query.value(0).toString()] = qRound64(query.value(1).toDouble() * 100);
        return totals;
    }

    //! Whether the sample table \a table is there.
    bool hasTable(const char *table) const
    {
        // to_regclass is PostgreSQL only and yields NULL for a missing relation; the driver's bool
        // reads as the text true.
        return rows(QStringLiteral("SELECT to_regclass('%1') IS NOT NULL").arg(QLatin1String(table)))
            == QStringList{QStringLiteral("true")};
    }

private:
    QString m_name;
};

struct PgFixture : ::testing::Test
{
    void SetUp() override
    {
        QString error;
        // An ASSERT in SetUp stops the test before its body runs.
        ASSERT_TRUE(qv::test::pgServer(&server, &error)) << error.toStdString();
        // An empty name means no database was made; the reason is in error.
        database = qv::test::createScratchDatabase(server, &error);
        ASSERT_FALSE(database.isEmpty()) << error.toStdString();
    }

    qv::test::PgServer server;
    QString database;
};

using SalesDataPg = PgFixture;

} // namespace

TEST_F(SalesDataPg, SameRowsAndTotalsAsSqlite)
{
    SalesDataOptions options;
    options.orderCount = 900;
    QString error;
    SalesDataCounts sqliteCounts, pgCounts;
    const QString file = qv::test::scratchDir() + QStringLiteral("/sales.sqlite");
    ASSERT_TRUE(createSalesDatabase(file, options, &error, &sqliteCounts)) << error.toStdString();
    ASSERT_TRUE(createPostgresSalesDatabase(server.uri(database), options, &error, &pgCounts)) << error.toStdString();
    // The SQLite counts are the reference; orders must match the asked count exactly.
    EXPECT_EQ(pgCounts.orders, 900);
    EXPECT_EQ(pgCounts.orderLines, sqliteCounts.orderLines);
    EXPECT_EQ(pgCounts.customers, sqliteCounts.customers);

    Db sqlite(file);
    Db pg(server, database);
    // Row for row the same, every column of every table.
    for (const char *table : kTables) {
        // ORDER BY 1 gives both engines the same row order, since neither guarantees one without
        // it.
        const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table));
        const QStringList rows = sqlite.rows(sql);
        // A non-empty reference keeps the equality below from passing on two empty tables.
        EXPECT_FALSE(rows.isEmpty()) << table;
        EXPECT_EQ(pg.rows(sql), rows) << table;
    }

    // Totals as reports form them: the date grouping is written in each database's own SQL.
    struct Total
    {
        const char *what;
        const char *sqlite;
        const char *postgres;
    };
    // Each pair states one report in both dialects. substr(order_date, 1, 7) on SQLite's text date
    // matches to_char(..., 'YYYY-MM'). The quarter uses integer division: month 3 gives (3 + 2) /
    // 3 = 1, month 4 gives 6 / 3 = 2, month 12 gives 14 / 3 = 4. Quantities are divided by 100.0
    // so that cents() multiplies them back to exact integers: a sum of 37 becomes 0.37 and then
    // 37.
    const Total totals[] = {
        {"report", "SELECT 'all', SUM(amount) FROM orders", "SELECT 'all', SUM(amount) FROM orders"},
        {"region and month",
         "SELECT c.region || ' ' || substr(o.order_date, 1, 7), SUM(o.amount) FROM orders o JOIN customers c"
         " ON c.customer_id = o.customer_id GROUP BY 1",
         "SELECT c.region || ' ' || to_char(o.order_date, 'YYYY-MM'), SUM(o.amount) FROM orders o JOIN customers c"
         " ON c.customer_id = o.customer_id GROUP BY 1"},
        {"paid orders of 2023 by quarter",
         "SELECT (CAST(substr(order_date, 6, 2) AS INTEGER) + 2) / 3, SUM(amount) FROM orders"
         " WHERE paid = 1 AND order_date BETWEEN '2023-01-01' AND '2023-12-31' GROUP BY 1",
         "SELECT EXTRACT(QUARTER FROM order_date)::int, SUM(amount) FROM orders"
         " WHERE paid = 1 AND order_date BETWEEN '2023-01-01' AND '2023-12-31' GROUP BY 1"},
        {"product group",
         "SELECT g.name, SUM(l.amount) FROM order_lines l JOIN products p ON p.product_id = l.product_id"
         " JOIN product_groups g ON g.group_id = p.group_id GROUP BY g.name",
         "SELECT g.name, SUM(l.amount) FROM order_lines l JOIN products p ON p.product_id = l.product_id"
         " JOIN product_groups g ON g.group_id = p.group_id GROUP BY g.name"},
        {"quantity per product", "SELECT product_id, SUM(quantity) / 100.0 FROM order_lines GROUP BY 1",
         "SELECT product_id, SUM(quantity) / 100.0 FROM order_lines GROUP BY 1"},
    };
    for (const Total &total : totals) {
        // SQLite gives the expected totals; an empty result would make the check vacuous, hence
        // the size test.
        const auto expected = sqlite.cents(QString::fromLatin1(total.sqlite));
        EXPECT_GT(expected.size(), 0u) << total.what;
        EXPECT_EQ(pg.cents(QString::fromLatin1(total.postgres)), expected) << total.what;
    }
    // The keys between the tables are declared, as in SQLite, and the joins of reports have their indexes.
    EXPECT_EQ(pg.rows(QStringLiteral("SELECT COUNT(*) FROM pg_constraint WHERE contype = 'f'")), QStringList{QStringLiteral("9")});
    // The four indexes are matched by name, so renaming one on either side breaks this check.
    EXPECT_EQ(pg.rows(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname IN "
                                     "('orders_date', 'orders_customer', 'order_lines_order', 'order_lines_product')")),
              QStringList{QStringLiteral("4")});
}

TEST_F(SalesDataPg, TablesWithRowsAreRefusedAndEmptyOnesMadeAnew)
{
    SalesDataOptions options;
    options.orderCount = 200;
    QString error;
    const QString uri = server.uri(database);
    {
        // The connection is closed before the generator runs so it does not hold the database
        // open.
        Db pg(server, database);
        // An empty orders table of another shape, as left by a schema made by hand.
        ASSERT_TRUE(pg.exec(QStringLiteral("CREATE TABLE orders (note TEXT)")));
    }
    // Success here shows that an empty table of another shape is replaced, not refused.
    ASSERT_TRUE(createPostgresSalesDatabase(uri, options, &error)) << error.toStdString();
    {
        Db pg(server, database);
        EXPECT_EQ(pg.rows(QStringLiteral("SELECT COUNT(*) FROM orders")), QStringList{QStringLiteral("200")});
    }

    // A second run finds the tables full and changes nothing.
    options.orderCount = 300;
    // A second run with another count must fail rather than add to or replace filled tables.
    EXPECT_FALSE(createPostgresSalesDatabase(uri, options, &error));
    // The message names regions, the table it reports as full.
    EXPECT_TRUE(error.contains(QStringLiteral("the table regions exists and holds rows"))) << error.toStdString();
    Db pg(server, database);
    // Still 200, not 300: the refused run left the data as it was.
    EXPECT_EQ(pg.rows(QStringLiteral("SELECT COUNT(*) FROM orders")), QStringList{QStringLiteral("200")});
}

TEST_F(SalesDataPg, AnInterruptionRollsEverythingBack)
{
    {
        Db pg(server, database);
        // An empty table of another shape, which a run drops inside its transaction and a rollback
        // must bring back.
        ASSERT_TRUE(pg.exec(QStringLiteral("CREATE TABLE regions (region_id INTEGER)")));
    }
    // Interrupted among the 50 customers, among the 400 orders, at the indexes.
    for (const int askedBeforeStop : {1, 300, 455}) {
        SalesDataOptions options;
        options.orderCount = 400;
        int asked = 0;
        // The callback says stop from its askedBeforeStop + 1-th call: with 1, the first call
        // returns false and the second true.
        options.interrupted = [&] { return ++asked > askedBeforeStop; };
        QString error;
        EXPECT_FALSE(createPostgresSalesDatabase(server.uri(database), options, &error)) << askedBeforeStop;
        EXPECT_TRUE(error.endsWith(QStringLiteral(": interrupted"))) << error.toStdString();
        // Shows the stop came from the callback and not from some other failure.
        EXPECT_GT(asked, askedBeforeStop);
        // The empty table dropped in the transaction is back as it was; nothing else is there.
        Db pg(server, database);
        for (const char *table : kTables)
            EXPECT_EQ(pg.hasTable(table), qstrcmp(table, "regions") == 0) << table << " after " << askedBeforeStop;
        // One column, region_id, shows it is the original regions table, not a new one.
        EXPECT_EQ(pg.rows(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_name = 'regions'")),
                  QStringList{QStringLiteral("region_id")});
    }
}

TEST_F(SalesDataPg, BadLocationsFailWithTheirReason)
{
    struct Case
    {
        QString uri;
        const char *message;
    };
    // A database that does not exist, a URI with no database part, and one with an empty database
    // part after the slash.
    const Case cases[] = {
        {server.uri(QStringLiteral("qv_no_such_database")), "qv_no_such_database"},
        {QStringLiteral("postgresql://%1@%2:%3").arg(server.user, server.host).arg(server.port), "not a PostgreSQL URI"},
        {QStringLiteral("postgresql://%1@%2:%3/").arg(server.user, server.host).arg(server.port), "not a PostgreSQL URI"},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(createPostgresSalesDatabase(c.uri, SalesDataOptions(), &error)) << c.uri.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
    }
    // Leading space and the postgres scheme are both accepted.
    EXPECT_TRUE(isPostgresLocation(QStringLiteral(" postgres://u@h/db")));
    // A file path that merely contains postgresql is not a PostgreSQL location.
    EXPECT_FALSE(isPostgresLocation(QStringLiteral("data/postgresql.sqlite")));
}
