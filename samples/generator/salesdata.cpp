/*
 * Builds a sample sales database of regions, branches, shops, customers, product groups, products,
 * orders and order lines, either in a new SQLite file or in an existing PostgreSQL database.
 * Builder draws every generated value from a seeded splitmix64 generator, so the same options give
 * the same rows. It hands each row to an Output: SqliteOutput inserts through prepared statements,
 * and PostgresOutput buffers COPY text and sends it through libpq. The calls must run in this
 * order: begin, rows in Table order, endRows, indexes, commit. On failure, build() destroys the
 * output first and then rolls the transaction back.
 */
#include "salesdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QSqlDriver>
#include <QTemporaryFile>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace qv::samples {

namespace {

//! splitmix64: small, fast and the same on every platform.
class Random
{
public:
    // The state starts at the seed, so one seed always yields one sequence.
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        // Each call moves the state by a fixed constant, then scrambles that sum with two
        // xor-shift-and-multiply rounds and a final xor-shift.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    //! A number from 0 to \a bound - 1.
    int below(int bound) { return int(((next() >> 32) * quint64(bound)) >> 32); }
    //! A number from 0 (included) to 1 (excluded).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    // The only state. below() consumes one next() and scales its top 32 bits by the bound, so the
    // 64-bit product never overflows; for example bound 5 with top bits 0x80000000 gives 2. unit()
    // scales the top 53 bits into [0, 1).
    quint64 m_state;
};

// Each region has exactly three cities. Each city becomes one branch with one shop per street in
// kShopStreets, so 5 × 3 × 4 = 60 shops.
struct RegionDef
{
    const char *name;
    std::array<const char *, 3> cities;
};

// Position in this array gives the region id: North is 1 and Central is 5.
const std::array<RegionDef, 5> kRegions{{
    {"North", {"Norhaven", "Kettleby", "Frostmere"}},
    {"South", {"Sundale", "Marlow Bay", "Corriston"}},
    {"East", {"Ashbourne", "Dawnport", "Ryeford"}},
    {"West", {"Westerholm", "Larkspur", "Gallowmere"}},
    {"Central", {"Middlebrook", "Crossfield", "Hartwell"}},
}};

// Shop names are the city plus the street, e.g. "Sundale Station Road".
const std::array<const char *, 4> kShopStreets{"Market Square", "Station Road", "Harbour Street", "Old Town"};

// The price is held in whole cents so that order totals can be summed as integers and divided by
// 100 only when written.
struct ProductDef
{
    const char *name;
    int cents;
};

// Eight groups of six products give 48 products, with ids numbered 1 to 48 in this order.
struct GroupDef
{
    const char *name;
    std::array<ProductDef, 6> products;
};

const std::array<GroupDef, 8> kGroups{{
    {"Beverages", {{{"Mineral Water 1 l", 89}, {"Apple Juice 1 l", 219}, {"Orange Juice 1 l", 249},
                    {"Ground Coffee 500 g", 699}, {"Green Tea 20 Bags", 329}, {"Cocoa Powder 250 g", 399}}}},
    {"Bakery", {{{"Rye Bread 750 g", 289}, {"Butter Croissant", 119}, {"Oat Biscuits 200 g", 199},
                 {"Seed Rolls 6 Pack", 249}, {"Fruit Cake 450 g", 549}, {"Crispbread 250 g", 179}}}},
    {"Dairy", {{{"Whole Milk 1 l", 119}, {"Natural Yoghurt 500 g", 149}, {"Mature Cheese 200 g", 329},
                {"Butter 250 g", 259}, {"Cream Cheese 200 g", 189}, {"Eggs 10 Pack", 349}}}},
    {"Household", {{{"Dish Soap 500 ml", 199}, {"Laundry Powder 2 kg", 899}, {"Paper Towels 4 Rolls", 429},
                    {"Sponges 5 Pack", 149}, {"Bin Bags 20 Pack", 279}, {"Glass Cleaner 750 ml", 249}}}},
    {"Stationery", {{{"Ballpoint Pens 10 Pack", 399}, {"A4 Paper 500 Sheets", 649}, {"Spiral Notebook A5", 229},
                     {"Sticky Notes 6 Pads", 359}, {"Stapler", 1299}, {"Ring Binder A4", 299}}}},
    {"Garden", {{{"Potting Soil 40 l", 799}, {"Flower Seed Mix", 249}, {"Garden Gloves", 599},
                 {"Watering Can 10 l", 1499}, {"Plant Food 1 l", 549}, {"Pruning Shears", 1899}}}},
    {"Tools", {{{"Claw Hammer", 1699}, {"Screwdriver Set 8 Pieces", 2299}, {"Tape Measure 5 m", 899},
                {"Cordless Drill", 7999}, {"Spirit Level 60 cm", 1399}, {"Wood Screws 200 Pack", 649}}}},
    {"Electronics", {{{"USB Cable 1 m", 799}, {"AA Batteries 8 Pack", 699}, {"LED Bulb 9 W", 449},
                      {"Extension Lead 4 Way", 1599}, {"Desk Lamp", 2999}, {"Wireless Mouse", 1999}}}},
}};

// First and last names are drawn independently, so there are 32 × 32 combinations and names repeat
// among customers.
const std::array<const char *, 32> kFirstNames{
    "Anna", "Ben", "Clara", "David", "Elena", "Felix", "Grace", "Hugo", "Ida", "Jonas", "Karin",
    "Leo", "Maria", "Nils", "Olivia", "Paul", "Quinn", "Rosa", "Simon", "Tessa", "Umar", "Vera",
    "Walter", "Xenia", "Yusuf", "Zoe", "Alma", "Bruno", "Cora", "Emil", "Freya", "Gustav"};

const std::array<const char *, 32> kLastNames{
    "Abbott", "Berg", "Carver", "Dahl", "Ellis", "Fowler", "Gray", "Holm", "Irving", "Jansen", "Keller",
    "Lund", "Moreau", "Novak", "Olsen", "Price", "Quist", "Reyes", "Sato", "Torres", "Ulrich", "Varga",
    "Weber", "Young", "Zeller", "Adler", "Brandt", "Costa", "Dorn", "Engel", "Falk", "Grant"};

// SQLite schema with the foreign keys declared inline. Each column order must match the order of
// the values Builder passes, and the count per table must match kColumnCounts.
const char *const kSchema[] = {
    "CREATE TABLE regions (region_id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)",
    "CREATE TABLE branches (branch_id INTEGER PRIMARY KEY,"
    " region_id INTEGER NOT NULL REFERENCES regions(region_id),"
    " name TEXT NOT NULL, city TEXT NOT NULL)",
    "CREATE TABLE shops (shop_id INTEGER PRIMARY KEY,"
    " branch_id INTEGER NOT NULL REFERENCES branches(branch_id),"
    " name TEXT NOT NULL, city TEXT NOT NULL)",
    "CREATE TABLE customers (customer_id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT NOT NULL,"
    " region TEXT NOT NULL, region_id INTEGER NOT NULL REFERENCES regions(region_id),"
    " shop_id INTEGER NOT NULL REFERENCES shops(shop_id))",
    "CREATE TABLE product_groups (group_id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)",
    "CREATE TABLE products (product_id INTEGER PRIMARY KEY,"
    " group_id INTEGER NOT NULL REFERENCES product_groups(group_id),"
    " name TEXT NOT NULL, unit_price REAL NOT NULL)",
    "CREATE TABLE orders (order_id INTEGER PRIMARY KEY,"
    " customer_id INTEGER NOT NULL REFERENCES customers(customer_id),"
    " shop_id INTEGER NOT NULL REFERENCES shops(shop_id),"
    " order_date TEXT NOT NULL, amount REAL NOT NULL, paid INTEGER NOT NULL)",
    "CREATE TABLE order_lines (order_line_id INTEGER PRIMARY KEY,"
    " order_id INTEGER NOT NULL REFERENCES orders(order_id), line_no INTEGER NOT NULL,"
    " product_id INTEGER NOT NULL REFERENCES products(product_id),"
    " quantity INTEGER NOT NULL, unit_price REAL NOT NULL, amount REAL NOT NULL)",
};

// The same tables in PostgreSQL: REAL is a four-byte number there, so amounts are
// DOUBLE PRECISION (the same values as SQLite's REAL), and dates are DATE. The keys
// between tables come after the rows (kPgForeignKeys): checked once over a whole
// table, they cost a fraction of checking every row as it arrives.
const char *const kPgSchema[] = {
    "CREATE TABLE regions (region_id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)",
    "CREATE TABLE branches (branch_id INTEGER PRIMARY KEY, region_id INTEGER NOT NULL,"
    " name TEXT NOT NULL, city TEXT NOT NULL)",
    "CREATE TABLE shops (shop_id INTEGER PRIMARY KEY, branch_id INTEGER NOT NULL,"
    " name TEXT NOT NULL, city TEXT NOT NULL)",
    "CREATE TABLE customers (customer_id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT NOT NULL,"
    " region TEXT NOT NULL, region_id INTEGER NOT NULL, shop_id INTEGER NOT NULL)",
    "CREATE TABLE product_groups (group_id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)",
    "CREATE TABLE products (product_id INTEGER PRIMARY KEY, group_id INTEGER NOT NULL,"
    " name TEXT NOT NULL, unit_price DOUBLE PRECISION NOT NULL)",
    "CREATE TABLE orders (order_id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL, shop_id INTEGER NOT NULL,"
    " order_date DATE NOT NULL, amount DOUBLE PRECISION NOT NULL, paid INTEGER NOT NULL)",
    "CREATE TABLE order_lines (order_line_id BIGINT PRIMARY KEY, order_id INTEGER NOT NULL, line_no INTEGER NOT NULL,"
    " product_id INTEGER NOT NULL, quantity INTEGER NOT NULL, unit_price DOUBLE PRECISION NOT NULL,"
    " amount DOUBLE PRECISION NOT NULL)",
};

// PostgresOutput::endRows runs these only after the last flush, so no row is checked against a key
// while it is being copied.
const char *const kPgForeignKeys[] = {
    "ALTER TABLE branches ADD FOREIGN KEY (region_id) REFERENCES regions(region_id)",
    "ALTER TABLE shops ADD FOREIGN KEY (branch_id) REFERENCES branches(branch_id)",
    "ALTER TABLE customers ADD FOREIGN KEY (region_id) REFERENCES regions(region_id)",
    "ALTER TABLE customers ADD FOREIGN KEY (shop_id) REFERENCES shops(shop_id)",
    "ALTER TABLE products ADD FOREIGN KEY (group_id) REFERENCES product_groups(group_id)",
    "ALTER TABLE orders ADD FOREIGN KEY (customer_id) REFERENCES customers(customer_id)",
    "ALTER TABLE orders ADD FOREIGN KEY (shop_id) REFERENCES shops(shop_id)",
    "ALTER TABLE order_lines ADD FOREIGN KEY (order_id) REFERENCES orders(order_id)",
    "ALTER TABLE order_lines ADD FOREIGN KEY (product_id) REFERENCES products(product_id)",
};

// The tables in the order they are filled (a table's keys point only to tables before it).
enum Table { Regions, Branches, Shops, Customers, ProductGroups, Products, Orders, OrderLines, TableCount };

// Indexed by Table. These names build the INSERT and COPY statements and the PostgreSQL checks for
// existing tables.
const std::array<const char *, TableCount> kTableNames{
    "regions", "branches", "shops", "customers", "product_groups", "products", "orders", "order_lines"};
// Number of "?" marks in each table's INSERT. Each value must equal the number of values its row()
// call passes; for example, orders has 6.
const std::array<int, TableCount> kColumnCounts{2, 4, 4, 6, 2, 4, 6, 7};

// Made after the rows are in: building an index once is faster than keeping it up to date.
const char *const kIndexes[] = {
    "CREATE INDEX branches_region ON branches(region_id)",
    "CREATE INDEX shops_branch ON shops(branch_id)",
    "CREATE INDEX customers_region ON customers(region)",
    "CREATE INDEX customers_shop ON customers(shop_id)",
    "CREATE INDEX products_group ON products(group_id)",
    "CREATE INDEX orders_date ON orders(order_date)",
    "CREATE INDEX orders_customer ON orders(customer_id)",
    "CREATE INDEX orders_shop ON orders(shop_id)",
    "CREATE INDEX order_lines_order ON order_lines(order_id)",
    "CREATE INDEX order_lines_product ON order_lines(product_id)",
};

// Kept in memory for every customer so that each order can find the customer's home shop and
// region.
struct Customer
{
    int shop;   // index into the shops
    int region; // index into kRegions
};

//! Where the made rows go: an SQLite file or a PostgreSQL database, always in one
//! transaction. Each call answers false with error() set when it fails.
class Output
{
public:
    // Holds the open connection that the builder's statements and the transaction run on.
    explicit Output(QSqlDatabase db) : m_db(db) {}
    virtual ~Output() = default;

    //! Starts the transaction and makes the tables.
    virtual bool begin() = 0;
    //! Adds a row of \a table, its values in the order of its columns.
    virtual bool row(Table table, std::initializer_list<QVariant> values) = 0;
    //! Called once after the last row, before the indexes.
    virtual bool endRows() { return true; }
    // Runs one statement on the connection. The error text includes the SQL so a failing schema or
    // index statement can be identified.
    bool exec(const QString &sql)
    {
        QSqlQuery query(m_db);
        if (query.exec(sql))
            return true;
        m_error = QStringLiteral("%1: %2").arg(sql, query.lastError().text());
        return false;
    }
    // Sets error() from the driver when the commit fails.
    bool commit()
    {
        if (m_db.commit())
            return true;
        m_error = m_db.lastError().text();
        return false;
    }
    QString error() const { return m_error; }

protected:
    bool beginTransaction()
    {
        if (m_db.transaction())
            return true;
        m_error = m_db.lastError().text();
        return false;
    }

    QSqlDatabase m_db;
    // Set by the last failing call; Builder::error() falls back to it.
    QString m_error;
};

//! Into SQLite, a prepared statement for each table.
class SqliteOutput : public Output
{
public:
    using Output::Output;

    bool begin() override
    {
        for (const char *pragma : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA locking_mode=EXCLUSIVE",
                                   "PRAGMA temp_store=MEMORY", "PRAGMA cache_size=-65536"}) {
            if (!exec(QString::fromLatin1(pragma)))
                return false;
        }
        if (!beginTransaction())
            return false;
        for (const char *sql : kSchema) {
            if (!exec(QString::fromLatin1(sql)))
                return false;
        }
        // One INSERT is prepared per table, e.g. "INSERT INTO regions VALUES (?, ?)". It is reused
        // for every row of that table.
        for (int t = 0; t < TableCount; ++t) {
            QStringList marks;
            for (int c = 0; c < kColumnCounts[t]; ++c)
                marks << QStringLiteral("?");
            const QString sql = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(QString::fromLatin1(kTableNames[t]), marks.join(u", "));
            m_inserts[t] = QSqlQuery(m_db);
            if (!m_inserts[t].prepare(sql)) {
                m_error = QStringLiteral("%1: %2").arg(sql, m_inserts[t].lastError().text());
                return false;
            }
        }
        return true;
    }

    // Values are bound by position, so they must follow the column order of kSchema.
    bool row(Table table, std::initializer_list<QVariant> values) override
    {
        QSqlQuery &insert = m_inserts[table];
        int column = 0;
        for (const QVariant &value : values)
            insert.bindValue(column++, value);
        if (insert.exec())
            return true;
        m_error = insert.lastError().text();
        return false;
    }

    // Replacing each prepared query with an empty one releases the statements before the index
    // statements and the commit run.
    bool endRows() override
    {
        for (QSqlQuery &insert : m_inserts)
            insert = QSqlQuery();
        return true;
    }

private:
    std::array<QSqlQuery, TableCount> m_inserts;
};

//! Into PostgreSQL with COPY: the rows of each table are gathered as COPY text
//! and sent through libpq when they pass a size, every table in the order of
//! their keys so a row never arrives before the rows it points to.
class PostgresOutput : public Output
{
public:
    using Output::Output;

    // The libpq connection is taken from the Qt driver's handle. The handle's type name is checked
    // against both spellings before the cast, because the cast is only valid for a PGconn pointer.
    bool begin() override
    {
        const QVariant handle = m_db.driver()->handle();
        if (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0)
            m_connection = *static_cast<PGconn *const *>(handle.constData());
        if (!m_connection) {
            m_error = QStringLiteral("the database driver gives no PostgreSQL connection");
            return false;
        }
        // Existing empty tables are dropped inside the transaction, so a later failure and
        // rollback restores them.
        if (!beginTransaction() || !clearEmptyTables())
            return false;
        for (const char *sql : kPgSchema) {
            if (!exec(QString::fromLatin1(sql)))
                return false;
        }
        return true;
    }

    // Appends the row in COPY text form, with tab-separated fields and a newline at the end. For
    // example, {1, "North"} becomes "1\tNorth\n", which is 8 bytes. m_buffered counts the bytes
    // across all tables together.
    bool row(Table table, std::initializer_list<QVariant> values) override
    {
        QByteArray &buffer = m_buffers[table];
        const qsizetype before = buffer.size();
        bool first = true;
        for (const QVariant &value : values) {
            if (!first)
                buffer += '\t';
            first = false;
            appendCopyText(buffer, value);
        }
        buffer += '\n';
        m_buffered += buffer.size() - before;
        // Below the limit, nothing is sent. At or above it, every table's buffer is flushed.
        return m_buffered < kFlushBytes || flush();
    }

    // A final flush sends the remaining rows, and then the foreign keys are added over whole
    // tables.
    bool endRows() override
    {
        if (!flush())
            return false;
        for (const char *sql : kPgForeignKeys) {
            if (!exec(QString::fromLatin1(sql)))
                return false;
        }
        return true;
    }

private:
    // The limit applies to the total of all buffers, not to each table.
    static constexpr qsizetype kFlushBytes = 4 * 1024 * 1024;

    // Integers are written as decimal text and doubles with 17 significant digits. Every other
    // value, including the ISO date strings, goes through toString as UTF-8. In that text,
    // backslash, tab, newline and carriage return are escaped so they cannot split a field or a
    // row; for example, a\tb becomes a\\tb.
    static void appendCopyText(QByteArray &buffer, const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            buffer += QByteArray::number(value.toLongLong());
            return;
        case QMetaType::Double:
            // Seventeen digits read back as the very same double.
            buffer += QByteArray::number(value.toDouble(), 'g', 17);
            return;
        default:
            break;
        }
        for (const char c : value.toString().toUtf8()) {
            switch (c) {
            case '\\': buffer += "\\\\"; break;
            case '\t': buffer += "\\t"; break;
            case '\n': buffer += "\\n"; break;
            case '\r': buffer += "\\r"; break;
            default: buffer += c;
            }
        }
    }

    //! Sample tables that exist already must be empty: they are made anew.
    bool clearEmptyTables()
    {
        // to_regclass gives NULL for a table that does not exist, so absent tables are skipped.
        // Any existing table that holds rows stops the build. Tables that exist but are empty are
        // dropped together in one statement so that kPgSchema can create them again.
        QStringList empty;
        for (const char *name : kTableNames) {
            const QString table = QString::fromLatin1(name);
            QSqlQuery query(m_db);
            if (!query.exec(QStringLiteral("SELECT to_regclass('%1') IS NOT NULL").arg(table)) || !query.next()) {
                m_error = query.lastError().text();
                return false;
            }
            if (!query.value(0).toBool())
                continue;
            if (!query.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(table)) || !query.next()) {
                m_error = QStringLiteral("the table %1 exists and cannot be read: %2").arg(table, query.lastError().text());
                return false;
            }
            if (query.value(0).toBool()) {
                m_error = QStringLiteral("the table %1 exists and holds rows").arg(table);
                return false;
            }
            empty << table;
        }
        return empty.isEmpty() || exec(QStringLiteral("DROP TABLE ") + empty.join(u", "));
    }

    // libpq's latest message for the connection, without its trailing newline.
    QString connectionError() const { return QString::fromUtf8(PQerrorMessage(m_connection)).trimmed(); }

    // Sends each non-empty buffer in Table order with COPY FROM STDIN. The server must answer
    // COPY_IN, and the whole buffer then goes out in one PQputCopyData. If sending fails,
    // PQputCopyEnd passes an error text, which makes the server abort the COPY.
    bool flush()
    {
        for (int t = 0; t < TableCount; ++t) {
            QByteArray &buffer = m_buffers[t];
            if (buffer.isEmpty())
                continue;
            const QByteArray sql = QByteArray("COPY ") + kTableNames[t] + " FROM STDIN";
            PGresult *start = PQexec(m_connection, sql.constData());
            const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
            PQclear(start);
            if (!copying) {
                m_error = QStringLiteral("%1: %2").arg(QString::fromLatin1(sql), connectionError());
                return false;
            }
            bool sent = PQputCopyData(m_connection, buffer.constData(), int(buffer.size())) == 1;
            sent = PQputCopyEnd(m_connection, sent ? nullptr : "cannot send the rows") == 1 && sent;
            bool done = sent;
            // Results are read until PQgetResult returns null, as libpq needs before the
            // connection takes another command. Any status other than COMMAND_OK fails the flush.
            while (PGresult *result = PQgetResult(m_connection)) {
                if (PQresultStatus(result) != PGRES_COMMAND_OK)
                    done = false;
                PQclear(result);
            }
            if (!done) {
                m_error = QStringLiteral("%1: %2").arg(QString::fromLatin1(sql), connectionError());
                return false;
            }
            // A buffer is cleared only after its COPY succeeds. On failure the rows stay in the
            // buffer and the whole transaction is rolled back.
            buffer.clear();
        }
        // The shared byte count is reset only after every buffer has been sent.
        m_buffered = 0;
        return true;
    }

    PGconn *m_connection = nullptr;
    std::array<QByteArray, TableCount> m_buffers;
    qsizetype m_buffered = 0;
};

class Builder
{
public:
    // The generator is seeded from options.seed, so the same options produce the same rows.
    Builder(Output &output, const SalesDataOptions &options) : m_out(output), m_options(options), m_random(options.seed) {}

    bool build(SalesDataCounts *counts);
    // Builder's own message, such as "interrupted", takes precedence over the output's.
    QString error() const { return m_error.isEmpty() ? m_out.error() : m_error; }

private:
    bool interrupted();

    Output &m_out;
    SalesDataOptions m_options;
    Random m_random;
    QString m_error;
};

// The callback is optional. It is polled once per customer, once per order, before each index and
// before the commit.
bool Builder::interrupted()
{
    if (!m_options.interrupted || !m_options.interrupted())
        return false;
    m_error = QStringLiteral("interrupted");
    return true;
}

// Fills the tables in Table order, so every row that a key points to is written first. Then it
// closes the rows, builds the indexes and commits.
bool Builder::build(SalesDataCounts *counts)
{
    // The counters double as the next ids: ++made.branches both counts the branch and gives its
    // id.
    SalesDataCounts made;
    if (!m_out.begin())
        return false;

    // Regions, branches (one per city) and shops.
    std::vector<QString> shopCities;
    // regionShops lists each region's shop indices, and shopCities maps a shop index to its city;
    // a shop's id is its index + 1. For example, region 1 (South) starts at shop index 12.
    std::vector<std::vector<int>> regionShops(kRegions.size());
    for (int r = 0; r < int(kRegions.size()); ++r) {
        if (!m_out.row(Regions, {r + 1, QString::fromLatin1(kRegions[r].name)}))
            return false;
        ++made.regions;
        for (const char *cityName : kRegions[r].cities) {
            const QString city = QString::fromLatin1(cityName);
            const qint64 branchId = ++made.branches;
            if (!m_out.row(Branches, {branchId, r + 1, city + QStringLiteral(" Branch"), city}))
                return false;
            for (const char *street : kShopStreets) {
                regionShops[r].push_back(int(shopCities.size()));
                shopCities.push_back(city);
                if (!m_out.row(Shops, {++made.shops, branchId, city + QLatin1Char(' ') + QString::fromLatin1(street), city}))
                    return false;
            }
        }
    }

    // Customers, each with a home shop.
    const int customerCount = customerCountFor(m_options.orderCount);
    std::vector<Customer> customers;
    customers.reserve(customerCount);
    // A region is drawn uniformly and then a shop within it, so a customer's city is always their
    // home shop's city.
    for (int c = 0; c < customerCount; ++c) {
        if (interrupted())
            return false;
        const int region = m_random.below(int(kRegions.size()));
        const auto &shops = regionShops[region];
        const int shop = shops[m_random.below(int(shops.size()))];
        customers.push_back({shop, region});
        const QString name = QString::fromLatin1(kFirstNames[m_random.below(int(kFirstNames.size()))])
            + QLatin1Char(' ') + QString::fromLatin1(kLastNames[m_random.below(int(kLastNames.size()))]);
        // The region is stored twice: as its name in text and as region_id.
        if (!m_out.row(Customers, {c + 1, name, shopCities[shop], QString::fromLatin1(kRegions[region].name), region + 1,
                                   shop + 1}))
            return false;
        ++made.customers;
    }

    // Product groups and products.
    std::vector<int> productCents;
    // productCents is indexed by product id − 1.
    for (int g = 0; g < int(kGroups.size()); ++g) {
        if (!m_out.row(ProductGroups, {g + 1, QString::fromLatin1(kGroups[g].name)}))
            return false;
        ++made.productGroups;
        for (const ProductDef &product : kGroups[g].products) {
            productCents.push_back(product.cents);
            // The price is written as cents / 100.0; for example, 219 becomes 2.19.
            if (!m_out.row(Products, {++made.products, g + 1, QString::fromLatin1(product.name), product.cents / 100.0}))
                return false;
        }
    }

    // Orders, spread evenly over the days with their ids in date order, and their lines.
    const int days = int(m_options.firstDay.daysTo(m_options.lastDay)) + 1;
    // Each day's ISO text is made once. The range includes both ends, so equal first and last days
    // give one day.
    QStringList dayTexts;
    dayTexts.reserve(days);
    for (int d = 0; d < days; ++d)
        dayTexts.append(m_options.firstDay.addDays(d).toString(Qt::ISODate));
    const int productCount = int(productCents.size());
    const int orderCount = m_options.orderCount;
    for (int o = 0; o < orderCount; ++o) {
        if (interrupted())
            return false;
        // Order o falls within [o, o+1) × days / orderCount, so days never decrease as ids grow.
        // For example, with 365 days and 730 orders, o = 10 and unit 0.5 give 10.5 × 365 / 730 =
        // 5.25, which is day 5. std::min caps any rounding at the last day.
        const int day = std::min(days - 1, int((o + m_random.unit()) * days / orderCount));
        const int customer = m_random.below(customerCount);
        int shop = customers[customer].shop;
        // About 15 in 100 orders go to a random shop in the customer's region instead of their
        // home shop.
        if (m_random.below(100) < 15) {
            const auto &shops = regionShops[customers[customer].region];
            shop = shops[m_random.below(int(shops.size()))];
        }
        const int roll = m_random.below(100);
        // Line counts of 1 to 5 occur with probabilities 30, 30, 20, 12 and 8 percent.
        const int lineCount = roll < 30 ? 1 : roll < 60 ? 2 : roll < 80 ? 3 : roll < 92 ? 4 : 5;
        std::array<int, 5> products{};
        std::array<int, 5> quantities{};
        qint64 totalCents = 0;
        for (int l = 0; l < lineCount; ++l) {
            int product;
            // The product is redrawn until it differs from the earlier lines of this order. With
            // 48 products and at most 5 lines, this ends quickly.
            do
                product = m_random.below(productCount);
            while (std::find(products.begin(), products.begin() + l, product) != products.begin() + l);
            products[l] = product;
            // The quantity is 1 to 4, and about one line in ten gets 0 to 16 more, so a quantity
            // can reach 20.
            quantities[l] = 1 + m_random.below(4) + (m_random.below(10) == 0 ? m_random.below(17) : 0);
            // The total is summed in integer cents, so the order amount equals the sum of its
            // lines before the division.
            totalCents += qint64(quantities[l]) * productCents[product];
        }
        // Orders from the last 60 days are paid 40 times in 100, older ones 96 times in 100.
        const bool recent = day >= days - 60;
        const bool paid = m_random.below(100) < (recent ? 40 : 96);
        const qint64 orderId = o + 1;
        if (!m_out.row(Orders, {orderId, customer + 1, shop + 1, dayTexts[day], totalCents / 100.0, paid ? 1 : 0}))
            return false;
        for (int l = 0; l < lineCount; ++l) {
            const int cents = productCents[products[l]];
            // Order line ids run across all orders. A line's amount is quantity × cents / 100.
            if (!m_out.row(OrderLines, {++made.orderLines, orderId, l + 1, products[l] + 1, quantities[l], cents / 100.0,
                                        qint64(quantities[l]) * cents / 100.0}))
                return false;
        }
        ++made.orders;
    }

    // For PostgreSQL this sends the last rows and adds the foreign keys, before the indexes are
    // built.
    if (!m_out.endRows())
        return false;
    for (const char *sql : kIndexes) {
        if (interrupted() || !m_out.exec(QString::fromLatin1(sql)))
            return false;
    }
    if (interrupted() || !m_out.commit())
        return false;
    // The counts are written only when everything, including the commit, has succeeded.
    if (counts)
        *counts = made;
    return true;
}

//! Makes the sample tables over the open \a db; answers the problem, empty on success.
QString build(QSqlDatabase db, const QString &driver, const SalesDataOptions &options, SalesDataCounts *counts)
{
    // The driver name "QPSQL" selects COPY output. Any other name selects SQLite inserts.
    std::unique_ptr<Output> output;
    if (driver == u"QPSQL")
        output = std::make_unique<PostgresOutput>(db);
    else
        output = std::make_unique<SqliteOutput>(db);
    Builder builder(*output, options);
    if (builder.build(counts))
        return {};
    const QString problem = builder.error();
    output.reset(); // its statements go before the transaction does
    // Undoes every row and table. For PostgreSQL this also undoes the drops of empty tables.
    db.rollback();
    return problem;
}

// A single-day range, where firstDay equals lastDay, passes.
QString optionsProblem(const SalesDataOptions &options)
{
    if (options.orderCount < 1)
        return QStringLiteral("the number of orders must be at least 1");
    if (!options.firstDay.isValid() || !options.lastDay.isValid() || options.lastDay < options.firstDay)
        return QStringLiteral("the order dates are not a valid range");
    return {};
}

} // namespace

// Case does not matter, and surrounding whitespace is ignored.
bool isPostgresLocation(const QString &location)
{
    const QString trimmed = location.trimmed();
    return trimmed.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

int customerCountFor(int orderCount)
{
    // For example, 100 orders give 12, which rises to 40, and 10000 orders give 1250.
    return std::clamp(orderCount / 8, 40, 100000);
}

// Refuses any existing path, including a symlink whose target is missing. The database is built in
// a hidden temporary file in the same folder and renamed to the path only after the commit.
bool createSalesDatabase(const QString &path, const SalesDataOptions &options, QString *error, SalesDataCounts *counts)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (const QString problem = optionsProblem(options); !problem.isEmpty())
        return fail(problem);
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        return fail(QStringLiteral("%1 already exists").arg(path));
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot make the folder %1").arg(folder));

    QTemporaryFile temporary(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    // The file must outlive the QTemporaryFile object so SQLite can open it by name. It is removed
    // by hand on failure.
    temporary.setAutoRemove(false);
    if (!temporary.open())
        return fail(QStringLiteral("cannot write in %1: %2").arg(folder, temporary.errorString()));
    const QString temporaryPath = temporary.fileName();
    temporary.close();

    QString problem;
    // A unique connection name keeps this build from colliding with any other named connection.
    const QString connection = QStringLiteral("qv-samplegen-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // db lives in an inner scope so the handle is gone before removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(temporaryPath);
        if (!db.open()) {
            problem = db.lastError().text();
        } else {
            problem = build(db, QStringLiteral("QSQLITE"), options, counts);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    // A temporary file is private; the database is as readable as any file made here.
    if (problem.isEmpty())
        QFile::setPermissions(temporaryPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                                 | QFile::ReadGroup | QFile::ReadOther);
    // QFile::rename does not overwrite, so a file that appeared at the path during the build makes
    // this step fail.
    if (problem.isEmpty() && !QFile::rename(temporaryPath, path))
        problem = QStringLiteral("cannot rename %1 to %2").arg(temporaryPath, path);
    if (!problem.isEmpty()) {
        QFile::remove(temporaryPath);
        return fail(QStringLiteral("cannot make %1: %2").arg(path, problem));
    }
    return true;
}

// The URI must have a database path of at least one character after the slash.
bool createPostgresSalesDatabase(const QString &uri, const SalesDataOptions &options, QString *error,
                                 SalesDataCounts *counts)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (const QString problem = optionsProblem(options); !problem.isEmpty())
        return fail(problem);
    const QUrl url(uri.trimmed());
    if (!isPostgresLocation(uri) || !url.isValid() || url.path().size() < 2)
        return fail(QStringLiteral("%1 is not a PostgreSQL URI such as postgresql://user@host:5432/sales").arg(uri));
    // The password and query are left out of the text used in error messages.
    const QString shown = url.toString(QUrl::RemovePassword | QUrl::RemoveQuery);

    QString problem;
    const QString connection = QStringLiteral("qv-samplegen-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        const QUrlQuery query(url);
        // A "host" option names a socket folder, as libpq's own URIs allow.
        db.setHostName(query.hasQueryItem(QStringLiteral("host")) ? query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded)
                                                                  : url.host());
        if (url.port() > 0)
            db.setPort(url.port());
        db.setUserName(url.userName(QUrl::FullyDecoded));
        db.setPassword(url.password(QUrl::FullyDecoded)); // empty: libpq reads the user's password file
        // The database name is the path without its leading slash; for example, "/sales" becomes
        // "sales".
        db.setDatabaseName(url.path(QUrl::FullyDecoded).mid(1));
        // libpq gives up connecting after 10 seconds.
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!db.open()) {
            problem = db.lastError().text();
        } else {
            problem = build(db, QStringLiteral("QPSQL"), options, counts);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!problem.isEmpty())
        return fail(QStringLiteral("cannot make the sample tables in %1: %2").arg(shown, problem));
    return true;
}

// Uses the default options with only the order count changed, and returns no counts.
bool createSalesDatabase(const QString &path, int orderCount, QString *error)
{
    SalesDataOptions options;
    options.orderCount = orderCount;
    return createSalesDatabase(path, options, error);
}

} // namespace qv::samples
