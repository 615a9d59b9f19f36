/*
 * Checks the SQLite path of the sales data generator: the counts and consistency of the data it
 * makes, byte-identical files for the same seed, refusal of an existing file, and that failures
 * and interruptions leave nothing behind. Each test works under qv::test::scratchDir(), calls
 * createSalesDatabase, and opens the result through the local Db class to read single values.
 */
#include "generator/salesdata.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

using namespace qv::samples;

namespace {

//! Opens a made database read-only for the checks of one test.
class Db
{
public:
    explicit Db(const QString &path)
    {
        // The connection name is fixed, so only one Db lives at a time in a test.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Read-only, so the checks cannot change the file they inspect.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open());
    }
    ~Db() { QSqlDatabase::database(m_name).close(); QSqlDatabase::removeDatabase(m_name); }

    QVariant value(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
        return query.next() ? query.value(0) : QVariant();
    }
    qint64 count(const QString &table) const { return value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong(); }

private:
    QString m_name = QStringLiteral("check");
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // Empty when the file cannot be opened, which the identity test guards against before
    // comparing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SalesData, SmallDatabaseHasConsistentDataOverFourYears)
{
    const QString folder = qv::test::scratchDir() + QStringLiteral("/data");
    const QString path = folder + QStringLiteral("/sales.sqlite");
    SalesDataOptions options;
    options.orderCount = 500;
    SalesDataCounts counts;
    QString error;
    ASSERT_TRUE(createSalesDatabase(path, options, &error, &counts)) << error.toStdString();
    // The folder was made and holds the database only, no temporary file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("sales.sqlite")});

    Db db(path);
    EXPECT_EQ(db.count(QStringLiteral("regions")), 5);
    EXPECT_EQ(db.count(QStringLiteral("branches")), 15);
    EXPECT_EQ(db.count(QStringLiteral("shops")), 60);
    // The customer count comes from customerCountFor, not a fixed number, so it follows the order
    // count.
    EXPECT_EQ(db.count(QStringLiteral("customers")), customerCountFor(500));
    EXPECT_EQ(db.count(QStringLiteral("product_groups")), 8);
    EXPECT_EQ(db.count(QStringLiteral("products")), 48);
    EXPECT_EQ(db.count(QStringLiteral("orders")), 500);
    const qint64 lines = db.count(QStringLiteral("order_lines"));
    // With 500 orders, between 800 and 2000 lines means about 1.6 to 4 lines per order on average.
    EXPECT_GT(lines, 800);
    EXPECT_LT(lines, 2000);
    EXPECT_EQ(counts.customers, customerCountFor(500));
    EXPECT_EQ(counts.orders, 500);
    EXPECT_EQ(counts.orderLines, lines);
    EXPECT_EQ(db.value(QStringLiteral("SELECT GROUP_CONCAT(name) FROM (SELECT name FROM regions ORDER BY region_id)")).toString(),
              QStringLiteral("North,South,East,West,Central"));

    // Dates over the four whole years, in order of the order ids, and every year has orders.
    EXPECT_EQ(db.value(QStringLiteral("SELECT MIN(order_date) FROM orders")).toString(), QStringLiteral("2021-01-01"));
    // The last order falls in December 2024, so the dates reach the end of the fourth year.
    EXPECT_GE(db.value(QStringLiteral("SELECT MAX(order_date) FROM orders")).toString(), QStringLiteral("2024-12-01"));
    EXPECT_LE(db.value(QStringLiteral("SELECT MAX(order_date) FROM orders")).toString(), QStringLiteral("2024-12-31"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(DISTINCT substr(order_date, 1, 4)) FROM orders")).toInt(), 4);
    // Joins each order to the one with the next id; any later id with an earlier date is counted,
    // so zero means dates never go back.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM orders a JOIN orders b ON b.order_id = a.order_id + 1 "
                                      "WHERE b.order_date < a.order_date")).toInt(), 0);

    // Amounts: line = quantity x price (the product's), order = the sum of its lines.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM order_lines l JOIN products p USING (product_id) "
                                      "WHERE ABS(l.amount - l.quantity * l.unit_price) > 0.001 "
                                      "OR l.unit_price <> p.unit_price OR l.quantity < 1")).toInt(), 0);
    // An order's amount must equal its lines' sum within 0.001, and an order with no lines counts
    // as a fault.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM orders o WHERE ABS(o.amount - "
                                      "(SELECT SUM(amount) FROM order_lines l WHERE l.order_id = o.order_id)) > 0.001 "
                                      "OR NOT EXISTS (SELECT 1 FROM order_lines l WHERE l.order_id = o.order_id)")).toInt(), 0);
    // A customer's region is its shop's.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM customers c JOIN shops s USING (shop_id) "
                                      "JOIN branches b USING (branch_id) JOIN regions r ON r.region_id = b.region_id "
                                      "WHERE c.region <> r.name OR c.region_id <> r.region_id OR c.city <> s.city")).toInt(), 0);

    // Every key resolves, and the joins of reports have indexes.
    EXPECT_FALSE(db.value(QStringLiteral("PRAGMA foreign_key_check")).isValid());
    // Matched by name, as in the PostgreSQL test.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                      "('orders_date', 'orders_customer', 'order_lines_order', 'order_lines_product')")).toInt(), 4);
}

TEST(SalesData, SameInputsGiveIdenticalFiles)
{
    const QString dir = qv::test::scratchDir();
    SalesDataOptions options;
    options.orderCount = 300;
    QString error;
    ASSERT_TRUE(createSalesDatabase(dir + QStringLiteral("/a.sqlite"), options, &error)) << error.toStdString();
    ASSERT_TRUE(createSalesDatabase(dir + QStringLiteral("/b.sqlite"), options, &error)) << error.toStdString();
    // Only the seed changes, so any difference in c comes from it.
    options.seed += 1;
    ASSERT_TRUE(createSalesDatabase(dir + QStringLiteral("/c.sqlite"), options, &error)) << error.toStdString();
    const QByteArray a = fileBytes(dir + QStringLiteral("/a.sqlite"));
    ASSERT_FALSE(a.isEmpty());
    // Byte equality, not just equal rows: the same inputs must give the same file.
    EXPECT_EQ(a, fileBytes(dir + QStringLiteral("/b.sqlite")));
    EXPECT_NE(a, fileBytes(dir + QStringLiteral("/c.sqlite")));
}

TEST(SalesData, RefusesAnExistingFile)
{
    const QString path = qv::test::scratchDir() + QStringLiteral("/sales.sqlite");
    ASSERT_TRUE(qv::test::writeText(path, QStringLiteral("keep me")));
    QString error;
    // The overload taking a plain order count, here 100.
    EXPECT_FALSE(createSalesDatabase(path, 100, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("already exists"))) << error.toStdString();
    // The existing file's content is untouched and no other file was added beside it.
    EXPECT_EQ(qv::test::readText(path), QStringLiteral("keep me"));
    EXPECT_EQ(QDir(qv::test::scratchDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("sales.sqlite")});
}

TEST(SalesData, UnwritablePlaceFailsLeavingNothing)
{
    // A file where the folder should be: no one, not even root, can write there.
    const QString blocker = qv::test::scratchDir() + QStringLiteral("/blocker");
    // A plain file where a folder of the path should be, so making the folder fails.
    ASSERT_TRUE(qv::test::writeText(blocker, QStringLiteral("x")));
    QString error;
    EXPECT_FALSE(createSalesDatabase(blocker + QStringLiteral("/data/sales.sqlite"), 100, &error));
    EXPECT_FALSE(error.isEmpty());
    // Nothing beside the blocker was made, not even a partial folder.
    EXPECT_EQ(QDir(qv::test::scratchDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("blocker")});
    // Nonsense options are refused before anything is written.
    EXPECT_FALSE(createSalesDatabase(qv::test::scratchDir() + QStringLiteral("/none.sqlite"), 0, &error));
    EXPECT_FALSE(QFile::exists(qv::test::scratchDir() + QStringLiteral("/none.sqlite")));
}

TEST(SalesData, AnInterruptionAtAnyStepLeavesNothing)
{
    // Interrupted after the n-th question: among the customers, among the orders, at the indexes.
    for (const int askedBeforeStop : {1, 100, 564, 10000}) {
        const QString folder = qv::test::scratchDir() + QStringLiteral("/stop%1").arg(askedBeforeStop);
        SalesDataOptions options;
        options.orderCount = 500;
        int asked = 0;
        options.interrupted = [&] { return ++asked > askedBeforeStop; };
        QString error;
        const bool made = createSalesDatabase(folder + QStringLiteral("/sales.sqlite"), options, &error);
        // The branch follows whether the callback ever said stop, not the chosen number.
        if (asked > askedBeforeStop) {
            EXPECT_FALSE(made) << askedBeforeStop;
            EXPECT_TRUE(error.endsWith(QStringLiteral(": interrupted"))) << error.toStdString();
            // entryList of a folder that does not exist is also empty, so this holds whether the
            // folder was removed or never made.
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        } else {
            EXPECT_TRUE(made) << error.toStdString(); // asked fewer times than that: made whole
        }
    }
}
