// The four sample reports run headless by `quorvelctl report run` against the
// sample sales database, each table given by --location, to CSV and to text:
// their totals in the CSV are the ones SQL computes over the same database.
//
// Built twice: on an SQLite file, and (QV_SAMPLES_PG) on a database of the
// test run's PostgreSQL server.
#include "generator/salesdata.h"
#include "support/testsupport.h"
#ifdef QV_SAMPLES_PG
#include "support/pgserver.h"
#endif

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Number of orders the generator makes. Each test gets its own fixture, so every test builds a
// fresh database of this size in SetUp.
constexpr int orderCount = 2500;

//! A made sample database: the location quorvelctl reads and a connection to it.
class SampleDatabase : public ::testing::Test
{
protected:
    // Builds the sample database and opens a second connection to it named "expected". query()
    // uses that connection to work out what the reports ought to print. If an ASSERT fails here,
    // gtest does not run the test body.
    void SetUp() override
    {
        QString error;
        qv::samples::SalesDataOptions options;
        options.orderCount = orderCount;
#ifdef QV_SAMPLES_PG
        // PostgreSQL branch: the location is the server's URI for a new scratch database, and the
        // connection named "expected" is opened on that same database.
        qv::test::PgServer server;
        ASSERT_TRUE(qv::test::pgServer(&server, &error)) << error.toStdString();
        const QString database = qv::test::createScratchDatabase(server, &error);
        ASSERT_FALSE(database.isEmpty()) << error.toStdString();
        location = server.uri(database);
        ASSERT_TRUE(qv::samples::createPostgresSalesDatabase(location, options, &error)) << error.toStdString();
        ASSERT_TRUE(qv::test::openPg(server, database, QStringLiteral("expected")).isOpen());
#else
        // SQLite branch: the file lives in the fixture's temporary directory, so it goes away with
        // the fixture.
        location = dir.filePath(QStringLiteral("sales.sqlite"));
        ASSERT_TRUE(qv::samples::createSalesDatabase(location, options, &error)) << error.toStdString();
        // The connection name must be the same one query() looks up.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("expected"));
        db.setDatabaseName(location);
        ASSERT_TRUE(db.open());
#endif
    }

    //! Runs the sample \a report with every table at the database, to \a out.
    void run(const QString &report, const QStringList &tables, const QString &out, const QStringList &more = {})
    {
        // The two calls from runBoth pass the same arguments except the --out path. So the only
        // thing separating the CSV run from the text run is the name of the output file.
        QStringList args{QStringLiteral("report"), QStringLiteral("run"),
                         QStringLiteral(QV_SAMPLES_DIR "/reports/") + report, QStringLiteral("--out"), out};
        // Each table becomes its own pair of arguments, e.g. "--location"
        // "Orders=/tmp/x/sales.sqlite", all pointing at the one database.
        for (const QString &table : tables)
            args << QStringLiteral("--location") << table + QLatin1Char('=') + location;
        QProcess process;
        // Any extra arguments go after the --location pairs.
        process.start(qv::test::program(QStringLiteral("quorvelctl")), args + more);
        // Closing stdin means the child sees end of input at once instead of waiting for input
        // that never comes.
        process.closeWriteChannel();
        // Waits up to two minutes. An ASSERT in this helper returns only from run(), not from the
        // test, so runBoth carries on and reads the output files anyway.
        ASSERT_TRUE(process.waitForFinished(120000));
        // On a non-zero exit, the child's standard error is printed with the failure.
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    //! Runs \a report to CSV and to text; answers the CSV's rows and the text.
    std::vector<QStringList> runBoth(const QString &report, const QStringList &tables, QString *text)
    {
        // Both outputs go into the fixture's temporary directory.
        const QString csv = dir.filePath(QStringLiteral("out.csv"));
        const QString txt = dir.filePath(QStringLiteral("out.txt"));
        // Old outputs are removed first, so a failed run cannot leave an earlier file behind to be
        // read and compared.
        QFile::remove(csv);
        QFile::remove(txt);
        run(report, tables, csv);
        run(report, tables, txt);
        *text = qv::test::readText(txt);
        // Only the CSV is parsed into rows; the text is handed back whole for substring checks.
        return parseCsv(qv::test::readText(csv));
    }

    //! The rows of \a sql's result, each value as text.
    std::vector<QStringList> query(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("expected")));
        // EXPECT rather than ASSERT: a failing statement is reported and the function returns no
        // rows.
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        std::vector<QStringList> rows;
        while (q.next()) {
            QStringList row;
            // The column count is read from each row's record, so any SELECT list works.
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            rows.push_back(row);
        }
        return rows;
    }

    //! RFC 4180 rows.
    static std::vector<QStringList> parseCsv(const QString &text)
    {
        // A character-by-character state machine. "quoted" is true between an opening quote and
        // its closing quote. "any" records whether the current line has content yet.
        std::vector<QStringList> rows;
        QStringList row;
        QString cell;
        bool quoted = false, any = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (quoted) {
                // Inside quotes, a doubled quote is one literal quote: "a""b" gives a"b. The
                // second quote is skipped.
                if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                    cell += c;
                    ++i;
                } else if (c == u'"') {
                    // A lone quote ends the quoted part, but the cell keeps collecting, so
                    // characters after it are appended to the same cell.
                    quoted = false;
                } else {
                    // Commas and line breaks inside quotes land here and stay part of the cell.
                    cell += c;
                }
            } else if (c == u'"') {
                // An opening quote counts as content, so a line holding just "" still yields one
                // empty cell at the end of the text.
                quoted = any = true;
            } else if (c == u',') {
                row << cell;
                cell.clear();
                any = true;
            } else if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
                row << cell;
                rows.push_back(row);
                row.clear();
                cell.clear();
                any = false;
            } else {
                cell += c;
                any = true;
            }
        }
        // Keeps a final line with no newline after it. Text ending in a newline gets no extra
        // empty row.
        if (any)
            rows.push_back(row << cell);
        return rows;
    }

    // Holds the SQLite file and both report outputs for one test.
    QTemporaryDir dir;
    // The path or URI written after "Table=" in each --location argument.
    QString location;
};

//! \a n with its thousands grouped by ",".
QString grouped(qint64 n)
{
    // Puts a comma before every digit that has a multiple of three digits after it. For 1234567,
    // that is before indexes 1 and 4, giving "1,234,567".
    const QString digits = QString::number(n);
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += QLatin1Char(',');
        text += digits[i];
    }
    return text;
}

//! \a x as "#,##0.00" shows it (half away from zero), after \a prefix ("$" for currency).
QString amount(double x, const QString &prefix = {})
{
    // Rounds the absolute value to whole cents, which gives rounding half away from zero. For
    // example, -1234.5 becomes 123450 cents, then "1,234" + ".50", then "-$1,234.50" with prefix
    // "$".
    const qint64 cents = qint64(std::round(std::fabs(x) * 100.0));
    const QString text = grouped(cents / 100) + QStringLiteral(".%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    // The minus goes before the prefix, and only when some cents remain, so -0.004 prints "0.00"
    // rather than "-0.00".
    return (x < 0 && cents > 0 ? QStringLiteral("-") : QString()) + prefix + text;
}

// A database value in the plain two-decimal form, e.g. "1234.5" becomes "1,234.50".
QString number(const QString &text)
{
    return amount(text.toDouble());
}

// A database count with grouping, e.g. "2500" becomes "2,500".
QString count(const QString &text)
{
    return grouped(text.toLongLong());
}

// Single-cell rows that start with "$" or "-$"; SalesByRegion collects its footers from these.
bool isMoney(const QStringList &row)
{
    return row.size() == 1 && (row[0].startsWith(u'$') || row[0].startsWith(QLatin1String("-$")));
}

} // namespace

TEST_F(SampleDatabase, SalesByRegion)
{
    QString text;
    const std::vector<QStringList> rows =
        runBoth(QStringLiteral("sales-by-region.rpt"), {QStringLiteral("Customers"), QStringLiteral("Orders")}, &text);

    // The footers, in print order: each month of a region, the region; at the end the report.
    const QString from = QStringLiteral(" FROM orders o JOIN customers c ON o.customer_id = c.customer_id"
                                        " WHERE o.order_date >= '2024-01-01'");
    QStringList expected;
    // DISTINCT returns rows in no fixed order, so the names are sorted here by character codes
    // before the footers are built.
    const std::vector<QStringList> regions = query(QStringLiteral("SELECT DISTINCT c.region") + from);
    QStringList regionNames;
    for (const QStringList &r : regions)
        regionNames << r[0];
    std::sort(regionNames.begin(), regionNames.end());
    for (const QString &region : regionNames) {
        // Month key is the first seven characters of the date as text, e.g. "2024-03". The CAST
        // lets the same SQL work on a PostgreSQL date and on SQLite text.
        for (const QStringList &month :
             query(QStringLiteral("SELECT substr(CAST(o.order_date AS TEXT), 1, 7) AS m, sum(o.amount)") + from
                   + QStringLiteral(" AND c.region = '%1' GROUP BY m ORDER BY m").arg(region)))
            expected << amount(month[1].toDouble(), QStringLiteral("$"));
        // Each region's total follows that region's month totals.
        expected << amount(query(QStringLiteral("SELECT sum(o.amount)") + from + QStringLiteral(" AND c.region = '%1'").arg(region))
                               .front()[0]
                               .toDouble(),
                           QStringLiteral("$"));
    }
    // The grand total comes last and must also appear in the text output.
    const QString total = amount(query(QStringLiteral("SELECT sum(o.amount)") + from).front()[0].toDouble(), QStringLiteral("$"));
    expected << total;
    QStringList printed;
    for (const QStringList &row : rows)
        if (isMoney(row))
            printed << row[0];
    EXPECT_EQ(printed, expected);
    // Every selected order is a detail row.
    qsizetype details = 0;
    // Detail rows are the three-cell rows whose first cell begins "20", that is, a date.
    for (const QStringList &row : rows)
        details += row.size() == 3 && row[0].startsWith(QLatin1String("20")) ? 1 : 0;
    // One detail row for every selected order.
    EXPECT_EQ(details, query(QStringLiteral("SELECT count(*)") + from).front()[0].toLongLong());
    EXPECT_TRUE(text.contains(total)) << text.toStdString();
}

TEST_F(SampleDatabase, OrderDetail)
{
    QString text;
    const std::vector<QStringList> rows = runBoth(
        QStringLiteral("order-detail.rpt"),
        {QStringLiteral("Orders"), QStringLiteral("Lines"), QStringLiteral("Products"), QStringLiteral("Customers")}, &text);

    // Order lines from January 2024 with their order, product and customer.
    const QString from = QStringLiteral(" FROM order_lines l JOIN orders o ON l.order_id = o.order_id"
                                        " JOIN products p ON l.product_id = p.product_id"
                                        " JOIN customers c ON o.customer_id = c.customer_id"
                                        " WHERE o.order_date BETWEEN '2024-01-01' AND '2024-01-31'");
    QStringList expected, printed;
    // Per-order sums in order-id order, compared with the "Order total" rows in the order they
    // were printed.
    for (const QStringList &order : query(QStringLiteral("SELECT o.order_id, sum(l.amount)") + from
                                          + QStringLiteral(" GROUP BY o.order_id ORDER BY o.order_id")))
        expected << number(order[1]);
    for (const QStringList &row : rows)
        if (row.size() == 2 && row[0] == QLatin1String("Order total"))
            printed << row[1];
    EXPECT_EQ(printed, expected);
    // Two empty lists compare equal, so this catches a January with no orders, which would
    // otherwise pass unnoticed.
    ASSERT_FALSE(expected.isEmpty());

    // One row holding the number of orders and the sum of all their lines.
    const QStringList totals = query(QStringLiteral("SELECT count(DISTINCT o.order_id), sum(l.amount)") + from).front();
    // The report footer must match as a whole four-cell row, e.g. Orders | 2,500 | Total |
    // 1,234.50 with the real numbers.
    const QStringList footer{QStringLiteral("Orders"), count(totals[0]), QStringLiteral("Total"), number(totals[1])};
    EXPECT_NE(std::find(rows.begin(), rows.end(), footer), rows.end()) << footer.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(text.contains(number(totals[1]))) << text.toStdString();
}

TEST_F(SampleDatabase, ProductSummary)
{
    QString text;
    const std::vector<QStringList> rows = runBoth(
        QStringLiteral("product-summary.rpt"),
        {QStringLiteral("Groups"), QStringLiteral("Products"), QStringLiteral("Lines"), QStringLiteral("Orders")}, &text);

    // Order lines of 2024 with product, group and order joined.
    const QString from = QStringLiteral(" FROM order_lines l JOIN products p ON l.product_id = p.product_id"
                                        " JOIN product_groups g ON p.group_id = g.group_id"
                                        " JOIN orders o ON l.order_id = o.order_id"
                                        " WHERE o.order_date BETWEEN '2024-01-01' AND '2024-12-31'");
    // The five product groups that sold most, largest first, then the others together.
    std::vector<QStringList> groups =
        query(QStringLiteral("SELECT g.name, sum(l.quantity), sum(l.amount)") + from + QStringLiteral(" GROUP BY g.name"));
    // More than five groups are needed so that the "others" row has something in it.
    ASSERT_GT(groups.size(), size_t(5));
    // Sorted by amount, largest first, comparing the values as doubles.
    std::sort(groups.begin(), groups.end(), [](const QStringList &a, const QStringList &b) {
        return a[2].toDouble() > b[2].toDouble();
    });
    std::vector<QStringList> expected;
    qint64 otherUnits = 0;
    double otherAmount = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i < 5) {
            expected.push_back({QStringLiteral("Product group total"), count(groups[i][1]), number(groups[i][2])});
        } else {
            otherUnits += groups[i][1].toLongLong();
            otherAmount += groups[i][2].toDouble();
        }
    }
    // The others row adds the raw amounts first and rounds once, rather than adding amounts
    // already rounded per group.
    expected.push_back({QStringLiteral("Product group total"), count(QString::number(otherUnits)), amount(otherAmount)});
    std::vector<QStringList> printed;
    for (const QStringList &row : rows)
        if (row.value(0) == QLatin1String("Product group total"))
            printed.push_back(row);
    EXPECT_EQ(printed, expected);

    // Each product's footer, wherever its group went.
    QMap<QString, QStringList> products;
    // Expected row per product name: name, grouped quantity, amount.
    for (const QStringList &p : query(QStringLiteral("SELECT p.name, sum(l.quantity), sum(l.amount)") + from
                                      + QStringLiteral(" GROUP BY p.name")))
        products[p[0]] = {p[0], count(p[1]), number(p[2])};
    QMap<QString, QStringList> printedProducts;
    // Three-cell rows whose first cell is a known product name. If a name is printed twice, the
    // later row is the one kept.
    for (const QStringList &row : rows)
        if (row.size() == 3 && products.contains(row[0]))
            printedProducts[row[0]] = row;
    EXPECT_EQ(printedProducts, products);

    const QString total = number(query(QStringLiteral("SELECT sum(l.amount)") + from).front()[0]);
    // The total row is found by its first two cells only.
    EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                           [&](const QStringList &row) { return row.value(0) == QLatin1String("Total") && row.value(1) == total; }),
              rows.end())
        << total.toStdString();
    EXPECT_TRUE(text.contains(total)) << text.toStdString();
}

TEST_F(SampleDatabase, CustomerList)
{
    QString text;
    const std::vector<QStringList> rows = runBoth(QStringLiteral("customer-list.rpt"), {QStringLiteral("Customers")}, &text);

    QStringList expected;
    // Only customers in region North, which is what the report is expected to list.
    for (const QStringList &c : query(QStringLiteral("SELECT name FROM customers WHERE region = 'North'")))
        expected << c[0];
    std::sort(expected.begin(), expected.end()); // by character codes, as the report sorts
    QStringList printed;
    for (const QStringList &row : rows)
        if (row.size() == 2 && row[1] == QLatin1String("North"))
            printed << row[0];
    EXPECT_EQ(printed, expected);
    // An empty region would make the comparison above pass without testing anything.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(text.contains(expected.front())) << text.toStdString();
}
