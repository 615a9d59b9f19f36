#include "salesdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <array>
#include <vector>

namespace qv::samples {

namespace {

//! splitmix64: small, fast and the same on every platform.
class Random
{
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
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
    quint64 m_state;
};

struct RegionDef
{
    const char *name;
    std::array<const char *, 3> cities;
};

const std::array<RegionDef, 5> kRegions{{
    {"North", {"Norhaven", "Kettleby", "Frostmere"}},
    {"South", {"Sundale", "Marlow Bay", "Corriston"}},
    {"East", {"Ashbourne", "Dawnport", "Ryeford"}},
    {"West", {"Westerholm", "Larkspur", "Gallowmere"}},
    {"Central", {"Middlebrook", "Crossfield", "Hartwell"}},
}};

const std::array<const char *, 4> kShopStreets{"Market Square", "Station Road", "Harbour Street", "Old Town"};

struct ProductDef
{
    const char *name;
    int cents;
};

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

const std::array<const char *, 32> kFirstNames{
    "Anna", "Ben", "Clara", "David", "Elena", "Felix", "Grace", "Hugo", "Ida", "Jonas", "Karin",
    "Leo", "Maria", "Nils", "Olivia", "Paul", "Quinn", "Rosa", "Simon", "Tessa", "Umar", "Vera",
    "Walter", "Xenia", "Yusuf", "Zoe", "Alma", "Bruno", "Cora", "Emil", "Freya", "Gustav"};

const std::array<const char *, 32> kLastNames{
    "Abbott", "Berg", "Carver", "Dahl", "Ellis", "Fowler", "Gray", "Holm", "Irving", "Jansen", "Keller",
    "Lund", "Moreau", "Novak", "Olsen", "Price", "Quist", "Reyes", "Sato", "Torres", "Ulrich", "Varga",
    "Weber", "Young", "Zeller", "Adler", "Brandt", "Costa", "Dorn", "Engel", "Falk", "Grant"};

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

struct Customer
{
    int shop;   // index into the shops
    int region; // index into kRegions
};

class Builder
{
public:
    Builder(QSqlDatabase db, const SalesDataOptions &options) : m_db(db), m_options(options), m_random(options.seed) {}

    bool build(SalesDataCounts *counts);
    QString error() const { return m_error; }

private:
    bool exec(const QString &sql);
    bool prepare(QSqlQuery &query, const char *sql);
    bool run(QSqlQuery &query);
    bool interrupted();

    QSqlDatabase m_db;
    SalesDataOptions m_options;
    Random m_random;
    QString m_error;
};

bool Builder::exec(const QString &sql)
{
    QSqlQuery query(m_db);
    if (query.exec(sql))
        return true;
    m_error = QStringLiteral("%1: %2").arg(sql, query.lastError().text());
    return false;
}

bool Builder::prepare(QSqlQuery &query, const char *sql)
{
    if (query.prepare(QString::fromLatin1(sql)))
        return true;
    m_error = QStringLiteral("%1: %2").arg(QString::fromLatin1(sql), query.lastError().text());
    return false;
}

bool Builder::run(QSqlQuery &query)
{
    if (query.exec())
        return true;
    m_error = query.lastError().text();
    return false;
}

bool Builder::interrupted()
{
    if (!m_options.interrupted || !m_options.interrupted())
        return false;
    m_error = QStringLiteral("interrupted");
    return true;
}

bool Builder::build(SalesDataCounts *counts)
{
    SalesDataCounts made;
    for (const char *pragma : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA locking_mode=EXCLUSIVE",
                               "PRAGMA temp_store=MEMORY", "PRAGMA cache_size=-65536"}) {
        if (!exec(QString::fromLatin1(pragma)))
            return false;
    }
    if (!m_db.transaction()) {
        m_error = m_db.lastError().text();
        return false;
    }
    for (const char *sql : kSchema) {
        if (!exec(QString::fromLatin1(sql)))
            return false;
    }

    // Regions, branches (one per city) and shops.
    QSqlQuery insertRegion(m_db), insertBranch(m_db), insertShop(m_db);
    if (!prepare(insertRegion, "INSERT INTO regions VALUES (?, ?)")
        || !prepare(insertBranch, "INSERT INTO branches VALUES (?, ?, ?, ?)")
        || !prepare(insertShop, "INSERT INTO shops VALUES (?, ?, ?, ?)"))
        return false;
    std::vector<QString> shopCities;
    std::vector<std::vector<int>> regionShops(kRegions.size());
    for (int r = 0; r < int(kRegions.size()); ++r) {
        insertRegion.bindValue(0, r + 1);
        insertRegion.bindValue(1, QString::fromLatin1(kRegions[r].name));
        if (!run(insertRegion))
            return false;
        ++made.regions;
        for (const char *cityName : kRegions[r].cities) {
            const QString city = QString::fromLatin1(cityName);
            const qint64 branchId = ++made.branches;
            insertBranch.bindValue(0, branchId);
            insertBranch.bindValue(1, r + 1);
            insertBranch.bindValue(2, city + QStringLiteral(" Branch"));
            insertBranch.bindValue(3, city);
            if (!run(insertBranch))
                return false;
            for (const char *street : kShopStreets) {
                regionShops[r].push_back(int(shopCities.size()));
                shopCities.push_back(city);
                insertShop.bindValue(0, ++made.shops);
                insertShop.bindValue(1, branchId);
                insertShop.bindValue(2, city + QLatin1Char(' ') + QString::fromLatin1(street));
                insertShop.bindValue(3, city);
                if (!run(insertShop))
                    return false;
            }
        }
    }

    // Customers, each with a home shop.
    QSqlQuery insertCustomer(m_db);
    if (!prepare(insertCustomer, "INSERT INTO customers VALUES (?, ?, ?, ?, ?, ?)"))
        return false;
    const int customerCount = customerCountFor(m_options.orderCount);
    std::vector<Customer> customers;
    customers.reserve(customerCount);
    for (int c = 0; c < customerCount; ++c) {
        if (interrupted())
            return false;
        const int region = m_random.below(int(kRegions.size()));
        const auto &shops = regionShops[region];
        const int shop = shops[m_random.below(int(shops.size()))];
        customers.push_back({shop, region});
        const QString name = QString::fromLatin1(kFirstNames[m_random.below(int(kFirstNames.size()))])
            + QLatin1Char(' ') + QString::fromLatin1(kLastNames[m_random.below(int(kLastNames.size()))]);
        insertCustomer.bindValue(0, c + 1);
        insertCustomer.bindValue(1, name);
        insertCustomer.bindValue(2, shopCities[shop]);
        insertCustomer.bindValue(3, QString::fromLatin1(kRegions[region].name));
        insertCustomer.bindValue(4, region + 1);
        insertCustomer.bindValue(5, shop + 1);
        if (!run(insertCustomer))
            return false;
        ++made.customers;
    }

    // Product groups and products.
    QSqlQuery insertGroup(m_db), insertProduct(m_db);
    if (!prepare(insertGroup, "INSERT INTO product_groups VALUES (?, ?)")
        || !prepare(insertProduct, "INSERT INTO products VALUES (?, ?, ?, ?)"))
        return false;
    std::vector<int> productCents;
    for (int g = 0; g < int(kGroups.size()); ++g) {
        insertGroup.bindValue(0, g + 1);
        insertGroup.bindValue(1, QString::fromLatin1(kGroups[g].name));
        if (!run(insertGroup))
            return false;
        ++made.productGroups;
        for (const ProductDef &product : kGroups[g].products) {
            productCents.push_back(product.cents);
            insertProduct.bindValue(0, ++made.products);
            insertProduct.bindValue(1, g + 1);
            insertProduct.bindValue(2, QString::fromLatin1(product.name));
            insertProduct.bindValue(3, product.cents / 100.0);
            if (!run(insertProduct))
                return false;
        }
    }

    // Orders, spread evenly over the days with their ids in date order, and their lines.
    const int days = int(m_options.firstDay.daysTo(m_options.lastDay)) + 1;
    QStringList dayTexts;
    dayTexts.reserve(days);
    for (int d = 0; d < days; ++d)
        dayTexts.append(m_options.firstDay.addDays(d).toString(Qt::ISODate));
    QSqlQuery insertOrder(m_db), insertLine(m_db);
    if (!prepare(insertOrder, "INSERT INTO orders VALUES (?, ?, ?, ?, ?, ?)")
        || !prepare(insertLine, "INSERT INTO order_lines VALUES (?, ?, ?, ?, ?, ?, ?)"))
        return false;
    const int productCount = int(productCents.size());
    const int orderCount = m_options.orderCount;
    for (int o = 0; o < orderCount; ++o) {
        if (interrupted())
            return false;
        const int day = std::min(days - 1, int((o + m_random.unit()) * days / orderCount));
        const int customer = m_random.below(customerCount);
        int shop = customers[customer].shop;
        if (m_random.below(100) < 15) {
            const auto &shops = regionShops[customers[customer].region];
            shop = shops[m_random.below(int(shops.size()))];
        }
        const int roll = m_random.below(100);
        const int lineCount = roll < 30 ? 1 : roll < 60 ? 2 : roll < 80 ? 3 : roll < 92 ? 4 : 5;
        std::array<int, 5> products{};
        std::array<int, 5> quantities{};
        qint64 totalCents = 0;
        for (int l = 0; l < lineCount; ++l) {
            int product;
            do
                product = m_random.below(productCount);
            while (std::find(products.begin(), products.begin() + l, product) != products.begin() + l);
            products[l] = product;
            quantities[l] = 1 + m_random.below(4) + (m_random.below(10) == 0 ? m_random.below(17) : 0);
            totalCents += qint64(quantities[l]) * productCents[product];
        }
        const bool recent = day >= days - 60;
        const bool paid = m_random.below(100) < (recent ? 40 : 96);
        const qint64 orderId = o + 1;
        insertOrder.bindValue(0, orderId);
        insertOrder.bindValue(1, customer + 1);
        insertOrder.bindValue(2, shop + 1);
        insertOrder.bindValue(3, dayTexts[day]);
        insertOrder.bindValue(4, totalCents / 100.0);
        insertOrder.bindValue(5, paid ? 1 : 0);
        if (!run(insertOrder))
            return false;
        for (int l = 0; l < lineCount; ++l) {
            const int cents = productCents[products[l]];
            insertLine.bindValue(0, ++made.orderLines);
            insertLine.bindValue(1, orderId);
            insertLine.bindValue(2, l + 1);
            insertLine.bindValue(3, products[l] + 1);
            insertLine.bindValue(4, quantities[l]);
            insertLine.bindValue(5, cents / 100.0);
            insertLine.bindValue(6, qint64(quantities[l]) * cents / 100.0);
            if (!run(insertLine))
                return false;
        }
        ++made.orders;
    }

    for (const char *sql : kIndexes) {
        if (interrupted() || !exec(QString::fromLatin1(sql)))
            return false;
    }
    if (interrupted())
        return false;
    if (!m_db.commit()) {
        m_error = m_db.lastError().text();
        return false;
    }
    if (counts)
        *counts = made;
    return true;
}

} // namespace

int customerCountFor(int orderCount)
{
    return std::clamp(orderCount / 8, 40, 100000);
}

bool createSalesDatabase(const QString &path, const SalesDataOptions &options, QString *error, SalesDataCounts *counts)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (options.orderCount < 1)
        return fail(QStringLiteral("the number of orders must be at least 1"));
    if (!options.firstDay.isValid() || !options.lastDay.isValid() || options.lastDay < options.firstDay)
        return fail(QStringLiteral("the order dates are not a valid range"));
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        return fail(QStringLiteral("%1 already exists").arg(path));
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot make the folder %1").arg(folder));

    QTemporaryFile temporary(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    temporary.setAutoRemove(false);
    if (!temporary.open())
        return fail(QStringLiteral("cannot write in %1: %2").arg(folder, temporary.errorString()));
    const QString temporaryPath = temporary.fileName();
    temporary.close();

    QString problem;
    const QString connection = QStringLiteral("qv-samplegen-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(temporaryPath);
        if (!db.open()) {
            problem = db.lastError().text();
        } else {
            Builder builder(db, options);
            if (!builder.build(counts)) {
                problem = builder.error();
                db.rollback();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    // A temporary file is private; the database is as readable as any file made here.
    if (problem.isEmpty())
        QFile::setPermissions(temporaryPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                                 | QFile::ReadGroup | QFile::ReadOther);
    if (problem.isEmpty() && !QFile::rename(temporaryPath, path))
        problem = QStringLiteral("cannot rename %1 to %2").arg(temporaryPath, path);
    if (!problem.isEmpty()) {
        QFile::remove(temporaryPath);
        return fail(QStringLiteral("cannot make %1: %2").arg(path, problem));
    }
    return true;
}

bool createSalesDatabase(const QString &path, int orderCount, QString *error)
{
    SalesDataOptions options;
    options.orderCount = orderCount;
    return createSalesDatabase(path, options, error);
}

} // namespace qv::samples
