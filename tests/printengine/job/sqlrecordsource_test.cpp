// The SQL record source over an SQLite database the test makes: two linked
// tables read with one query (inner and left outer joins), a query table,
// the value conversion, the record selection and the order pushed down to
// SQL, the failures that end a run, and a cancel in the middle of a query.
#include "printengine/formula/evaluationcontext.h"
#include "printengine/formula/formulaprogram.h"
#include "printengine/job/reportrunner.h"
#include "printengine/job/sqlrecordsource.h"

#include "support/testsupport.h"
#include "sourcerows.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qv::pe;

using qv::test::readAll;

namespace {

// Creates the shared SQLite file once per scratch directory. Later calls return the existing file
// as it is, so no test may change its rows.
QString makeDatabase()
{
    const QString path = qv::test::scratchDir() + QStringLiteral("/sales.sqlite");
    if (QFileInfo::exists(path))
        return path;
    {
        // The "sales.setup" connection is closed with the block before it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sales.setup"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        // Dates are TEXT, booleans are 0/1 INTEGERs and amounts are REAL, so the source has to
        // convert them. Order 14's date carries a time, order 12 points to a missing customer, and
        // order 13 and customer 3 hold NULLs.
        for (const char *sql : {
                 "CREATE TABLE customers (customer_id INTEGER, name TEXT, since TEXT, vip INTEGER)",
                 "CREATE TABLE orders (order_id INTEGER, customer_id INTEGER, order_date TEXT, amount REAL, paid INTEGER)",
                 "CREATE TABLE notes (note_id INTEGER, body TEXT)",
                 "INSERT INTO customers VALUES (1, 'zeta', '2020-02-29', 1), (2, 'Zoë', '2019-12-31', 0),"
                 " (3, 'Ärger', NULL, NULL), (4, 'abc', '2021-01-01', 1), (5, NULL, '2022-06-15', 0)",
                 "INSERT INTO orders VALUES (10, 1, '2024-01-05', 100.5, 1), (11, 2, '2024-02-29', NULL, 0),"
                 " (12, 9, '2024-03-01', 7, 1), (13, 3, NULL, 20, NULL), (14, 4, '2023-12-31 10:30:00', 55.25, 0),"
                 " (15, 5, '2024-06-30', 3, 1)",
             })
            EXPECT_TRUE(q.exec(QString::fromUtf8(sql))) << sql << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sales.setup"));
    return path;
}

// Builds a table read from an SQLite file. An empty dbTable is left for tables read through a
// query.
ReportTable table(const QString &name, const QString &file, const QString &dbTable,
                  std::initializer_list<std::pair<const char *, FieldType>> fields)
{
    ReportTable t;
    t.name = name;
    t.location.file = file;
    t.location.table = dbTable;
    for (const auto &[field, type] : fields)
        t.fields << TableField{QString::fromUtf8(field), type, {}};
    return t;
}

//! Orders (0) linked to Customers (1), and Notes (2) that nothing reads.
ReportDefinition salesReport(TableLink::Join join = TableLink::Join::Inner)
{
    // Each report builds on the one shared database file.
    const QString file = makeDatabase();
    ReportDefinition r;
    r.tables << table(QStringLiteral("Orders"), file, QStringLiteral("orders"),
                      {{"OrderId", FieldType::Number}, {"CustomerId", FieldType::Number}, {"OrderDate", FieldType::Date},
                       {"Amount", FieldType::Currency}, {"Paid", FieldType::Boolean}})
             << table(QStringLiteral("Customers"), file, QStringLiteral("customers"),
                      {{"CustomerId", FieldType::Number}, {"Name", FieldType::String}, {"Since", FieldType::Date},
                       {"Vip", FieldType::Boolean}})
             << table(QStringLiteral("Notes"), file, QStringLiteral("notes"), {{"NoteId", FieldType::Number}});
    r.links << TableLink{QStringLiteral("Orders"), QStringLiteral("CustomerId"), QStringLiteral("Customers"),
                         QStringLiteral("CustomerId"), join};
    return r;
}

// Turns the formula's field uses, in their order, into {table, field} index pairs. Slot i of a
// record then holds the value of the program's i-th field use. It relies on every use naming a
// table and a field of the report.
std::vector<SourceField> slotsOf(const ReportDefinition &report, const FormulaProgram &program)
{
    std::vector<SourceField> fields;
    for (const FieldUse &use : program.fields()) {
        const int t = report.tableIndex(use.table);
        fields.push_back({t, report.tables[t].fieldIndex(use.field)});
    }
    return fields;
}

// The least context needed to evaluate a selection formula on one fetched row. Fields come from
// values by slot, summaries are empty, and page, record and clock values are fixed.
class Record : public EvaluationContext
{
public:
    std::vector<FormulaValue> values;
    const FormulaValue &field(int slot) const override { return values[size_t(slot)]; }
    FormulaValue summary(int) const override { return {}; }
    int pageNumber() const override { return 1; }
    int totalPageCount() const override { return 1; }
    int recordNumber() const override { return 1; }
    QDateTime currentDateTime() const override { return QDateTime(QDate(2024, 1, 1), QTime(0, 0)); }
};

} // namespace

TEST(SqlRecordSource, JoinsLinkedTablesAndConvertsValues)
{
    struct Case
    {
        const char *name;
        TableLink::Join join;
        QStringList rows;
    };
    // Order 12's customer does not exist; dates read from texts (a time of day
    // after the date ignored), booleans from 0/1, nulls keep their kind.
    const Case cases[] = {
        {"inner join", TableLink::Join::Inner,
         {"10 | Date(2024,1,5) | $100.50 | TRUE | \"zeta\" | Date(2020,2,29) | TRUE",
          "11 | Date(2024,2,29) | null | FALSE | \"Zoë\" | Date(2019,12,31) | FALSE",
          "13 | null | $20.00 | null | \"Ärger\" | null | null",
          "14 | Date(2023,12,31) | $55.25 | FALSE | \"abc\" | Date(2021,1,1) | TRUE",
          "15 | Date(2024,6,30) | $3.00 | TRUE | null | Date(2022,6,15) | FALSE"}},
        {"left outer join", TableLink::Join::LeftOuter,
         {"10 | Date(2024,1,5) | $100.50 | TRUE | \"zeta\" | Date(2020,2,29) | TRUE",
          "11 | Date(2024,2,29) | null | FALSE | \"Zoë\" | Date(2019,12,31) | FALSE",
          "12 | Date(2024,3,1) | $7.00 | TRUE | null | null | null",
          "13 | null | $20.00 | null | \"Ärger\" | null | null",
          "14 | Date(2023,12,31) | $55.25 | FALSE | \"abc\" | Date(2021,1,1) | TRUE",
          "15 | Date(2024,6,30) | $3.00 | TRUE | null | Date(2022,6,15) | FALSE"}},
    };
    for (const Case &c : cases) {
        const ReportDefinition report = salesReport(c.join);
        // The slots are OrderId, OrderDate, Amount and Paid of Orders, then Name, Since and Vip of
        // Customers.
        SqlRecordSource source(report, {{0, 0}, {0, 2}, {0, 3}, {0, 4}, {1, 1}, {1, 2}, {1, 3}});
        ASSERT_TRUE(source.open()) << c.name << ": " << source.error().toStdString();
        // Notes has no field read, so the generated SQL never touches it.
        EXPECT_FALSE(source.sql().contains(QStringLiteral("notes"))) << source.sql().toStdString();
        ASSERT_TRUE(source.setOrder({{0, SortDirection::Ascending}}));
        EXPECT_EQ(readAll(source, 7), c.rows) << c.name << ": " << source.sql().toStdString();
        // Every fetched row was returned, so the source filtered none on its own side.
        EXPECT_EQ(source.rowsFetched(), c.rows.size()) << c.name;
    }
}

TEST(SqlRecordSource, ReadsQueryTablesAndTablesWithoutFieldsRead)
{
    const QString file = makeDatabase();
    ReportDefinition report;
    report.tables << table(QStringLiteral("Big"), file, {}, {{"OrderId", FieldType::Number}, {"Total", FieldType::Number}});
    // The query ends in a semicolon and a CRLF, and the test expects it to open as written.
    report.tables[0].location.query = QStringLiteral("SELECT order_id, amount * 2 AS total FROM orders WHERE amount > 10;\r\n");
    {
        // The slots are reversed: slot 0 is Total and slot 1 is OrderId. The order below is
        // therefore by OrderId, descending. The rows with amount > 10 are orders 14, 13 and 10,
        // with totals 110.5, 40 and 201. Order 11's null amount is left out.
        SqlRecordSource source(report, {{0, 1}, {0, 0}});
        ASSERT_TRUE(source.open()) << source.error().toStdString();
        ASSERT_TRUE(source.setOrder({{1, SortDirection::Descending}}));
        EXPECT_EQ(readAll(source, 2), QStringList({"110.5 | 14", "40 | 13", "201 | 10"}));
    }
    {
        // No field read: one record per row of the first table all the same.
        SqlRecordSource source(report, {});
        ASSERT_TRUE(source.open()) << source.error().toStdString();
        // The query gives three rows, and each still yields a record with no values.
        EXPECT_EQ(readAll(source, 0).size(), 3);
    }
}

TEST(SqlRecordSource, OrdersAsARunSortsNullsFirstAndTextsByCodePoint)
{
    const ReportDefinition report = salesReport(TableLink::Join::Inner);
    struct Case
    {
        const char *name;
        SourceField field;
        SortDirection direction;
        QStringList values;
    };
    // Reading only Customers.Since gives all five customers, with customer 3's null first. Reading
    // only Orders.Amount gives all six orders, including order 12 ($7.00), with order 11's null
    // last in descending order.
    const Case cases[] = {
        {"text ascending", {1, 1}, SortDirection::Ascending, {"null", "\"Zoë\"", "\"abc\"", "\"zeta\"", "\"Ärger\""}},
        {"text descending", {1, 1}, SortDirection::Descending, {"\"Ärger\"", "\"zeta\"", "\"abc\"", "\"Zoë\"", "null"}},
        {"date ascending", {1, 2}, SortDirection::Ascending,
         {"null", "Date(2019,12,31)", "Date(2020,2,29)", "Date(2021,1,1)", "Date(2022,6,15)"}},
        {"currency descending", {0, 3}, SortDirection::Descending, {"$100.50", "$55.25", "$20.00", "$7.00", "$3.00", "null"}},
    };
    for (const Case &c : cases) {
        SqlRecordSource source(report, {c.field});
        ASSERT_TRUE(source.open()) << source.error().toStdString();
        // Each ordering is first asked of canPushOrder, and then set.
        ASSERT_TRUE(source.canPushOrder({0, c.direction})) << c.name;
        ASSERT_TRUE(source.setOrder({{0, c.direction}})) << c.name;
        EXPECT_EQ(readAll(source, 1), c.values) << c.name;
    }
    // A slot the source does not read cannot be ordered by.
    SqlRecordSource source(report, {{1, 1}});
    ASSERT_TRUE(source.open());
    EXPECT_FALSE(source.canPushOrder({3, SortDirection::Ascending}));
    EXPECT_FALSE(source.setOrder({{3, SortDirection::Ascending}}));
}

TEST(SqlRecordSource, PushedDownSelectionGivesTheFormulasRows)
{
    const ReportDefinition report = salesReport(TableLink::Join::LeftOuter);
    struct Case
    {
        const char *formula;
        bool complete;
    };
    // complete says whether the SQL condition covers the whole formula. When it is false, each
    // fetched row must still be tested with the formula.
    const Case cases[] = {
        {"{Orders.Amount} > 10", true},
        {"{Orders.OrderDate} in Date(2024,1,1) to Date(2024,3,1)", true},
        {"not ({Orders.OrderDate} < Date(2024,2,1))", true},
        {"{Customers.Name} = \"Zoë\" or {Customers.Name} = \"abc\"", true},
        {"{Customers.Name} <> \"zeta\"", true},
        {"{Orders.Amount} >= 3 and {Orders.Paid}", false},
        {"{Orders.CustomerId} in [1, 3, 9]", true},
    };
    for (const Case &c : cases) {
        FormulaProgram program(report);
        const int formula = program.compileText(QString::fromUtf8(c.formula), QStringLiteral("selection"), true);
        ASSERT_GE(formula, 0) << c.formula << ": " << program.errorText().toStdString();
        // The slots follow the program's field uses, so Record::field(slot) gives the formula the
        // value it expects.
        const std::vector<SourceField> fields = slotsOf(report, program);

        // Every row, selected by the formula.
        QStringList expected;
        {
            // The reference: every row is read unfiltered, and only rows the formula accepts are
            // kept.
            SqlRecordSource all(report, fields);
            ASSERT_TRUE(all.open()) << all.error().toStdString();
            Record record;
            record.values.resize(fields.size());
            while (all.next(record.values))
                if (program.isTrue(formula, record)) {
                    QStringList cells;
                    for (const FormulaValue &v : record.values)
                        cells << v.display();
                    expected << cells.join(QStringLiteral(" | "));
                }
            ASSERT_EQ(all.errorCode(), 0) << all.error().toStdString();
        }

        SqlRecordSource source(report, fields);
        ASSERT_TRUE(source.open()) << source.error().toStdString();
        // The selection is set after open(), and the returned condition is what the source's SQL
        // now filters on.
        const SqlCondition pushed = source.setSelection(program, formula);
        EXPECT_EQ(pushed.complete, c.complete) << c.formula << ": " << pushed.sql.toStdString();
        EXPECT_FALSE(pushed.sql.isEmpty()) << c.formula;
        EXPECT_TRUE(source.sql().contains(QStringLiteral(" WHERE "))) << source.sql().toStdString();
        QStringList rows;
        Record record;
        record.values.resize(fields.size());
        while (source.next(record.values))
            if (pushed.complete || program.isTrue(formula, record)) {
                QStringList cells;
                for (const FormulaValue &v : record.values)
                    cells << v.display();
                rows << cells.join(QStringLiteral(" | "));
            }
        EXPECT_EQ(source.errorCode(), 0) << c.formula << ": " << source.error().toStdString();
        EXPECT_EQ(rows, expected) << c.formula << ": " << source.sql().toStdString();
        // Each formula must keep at least one row, so the equality above is not met by two empty
        // lists.
        EXPECT_FALSE(expected.isEmpty()) << c.formula;
    }
}

TEST(SqlRecordSource, FailuresNameTheTableAndTheDatabasesReason)
{
    const QString file = makeDatabase();
    const QString notDatabase = qv::test::scratchDir() + QStringLiteral("/not-a-database.sqlite");
    // A plain text file, which SQLite refuses to open as a database.
    ASSERT_TRUE(qv::test::writeText(notDatabase, QStringLiteral("just some text, long enough to be read as a header..\n")));
    struct Case
    {
        const char *name;
        QString file;
        QString dbTable;
        const char *field;
        int code;
        const char *message;
    };
    // File and database failures give RunDatabaseError, and a missing table or column gives
    // RunSchemaError. Only the message's start is compared, since some messages continue past the
    // prefix.
    const Case cases[] = {
        {"missing file", qv::test::scratchDir() + QStringLiteral("/nope.sqlite"), QStringLiteral("orders"), "OrderId",
         RunDatabaseError, "table \"Orders\": The database file "},
        {"not a database", notDatabase, QStringLiteral("orders"), "OrderId", RunDatabaseError,
         "table \"Orders\": file is not a database"},
        {"no such table", file, QStringLiteral("invoices"), "OrderId", RunSchemaError,
         "table \"Orders\": cannot read the database table invoices"},
        {"no such field", file, QStringLiteral("orders"), "OrderNo", RunSchemaError,
         "table \"Orders\": field \"OrderNo\" matches no column of the database table orders"},
    };
    for (const Case &c : cases) {
        ReportDefinition report;
        report.tables << table(QStringLiteral("Orders"), c.file, c.dbTable, {{c.field, FieldType::Number}});
        SqlRecordSource source(report, {{0, 0}});
        EXPECT_FALSE(source.open()) << c.name;
        EXPECT_EQ(source.errorCode(), c.code) << c.name;
        EXPECT_TRUE(source.error().startsWith(QString::fromUtf8(c.message))) << c.name << ": " << source.error().toStdString();
        // After a failed open(), next() returns false, and the failure is not counted as a cancel.
        std::vector<FormulaValue> values(1);
        EXPECT_FALSE(source.next(values)) << c.name;
        EXPECT_FALSE(source.isCancelled()) << c.name;
    }

    // Tables in two databases.
    ReportDefinition report = salesReport();
    const QString other = qv::test::scratchDir() + QStringLiteral("/other.sqlite");
    // Customers now points to an identical copy at another path. The two tables are still refused,
    // because they are not in one database.
    QFile::copy(file, other);
    report.tables[1].location.file = other;
    SqlRecordSource source(report, {{0, 0}, {1, 1}});
    EXPECT_FALSE(source.open());
    EXPECT_EQ(source.errorCode(), RunDatabaseError);
    EXPECT_TRUE(source.error().startsWith(QStringLiteral("tables \"Orders\" and \"Customers\" are in different databases")))
        << source.error().toStdString();
}

TEST(SqlRecordSource, ALockedDatabaseFailsWithTheDatabasesMessage)
{
    const QString path = qv::test::scratchDir() + QStringLiteral("/locked.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        db.setDatabaseName(path);
        // The locking connection waits zero time on a busy database.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE orders (order_id INTEGER)")));
        // An exclusive transaction with a pending write keeps the source's connection from reading
        // the file.
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO orders VALUES (1)")));

        ReportDefinition report;
        report.tables << table(QStringLiteral("Orders"), path, QStringLiteral("orders"), {{"OrderId", FieldType::Number}});
        SqlRecordSource source(report, {{0, 0}});
        EXPECT_FALSE(source.open());
        EXPECT_EQ(source.errorCode(), RunDatabaseError);
        EXPECT_TRUE(source.error().startsWith(QStringLiteral("table \"Orders\": database is locked")))
            << source.error().toStdString();
        // Rolling back releases the lock before the connection is removed. The result is not
        // checked.
        q.exec(QStringLiteral("ROLLBACK"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
}

TEST(SqlRecordSource, CancelEndsARunningQuery)
{
    const QString file = makeDatabase();
    ReportDefinition report;
    report.tables << table(QStringLiteral("Slow"), file, {}, {{"N", FieldType::Number}});
    // One row at once, then a second that takes the database a long time.
    report.tables[0].location.query = QStringLiteral(
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 4000000000)"
        " SELECT 1 AS n UNION ALL SELECT max(n) FROM c");
    SqlRecordSource source(report, {{0, 0}});

    // The source is opened and read on a thread of its own, as a run does.
    std::atomic<int> rows{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<FormulaValue> values(1);
        EXPECT_TRUE(source.open()) << source.error().toStdString();
        while (source.next(values))
            ++rows;
        done = true;
    });
    // Cancel while the statement is running, after its first row.
    EXPECT_TRUE(qv::test::waitUntil([&] { return rows.load() == 1; }));
    source.cancel();
    // Bounded wait on the condition; without the interrupt it takes minutes.
    EXPECT_TRUE(qv::test::waitUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    reader.join();
    // Only the first row was delivered.
    EXPECT_EQ(rows.load(), 1);
    EXPECT_TRUE(source.isCancelled());
    // A cancel leaves an error text but an error code of 0, unlike a failure.
    EXPECT_EQ(source.errorCode(), 0);
    EXPECT_FALSE(source.error().isEmpty());

    // A cancel before the query runs fails the first next().
    SqlRecordSource early(report, {{0, 0}});
    ASSERT_TRUE(early.open());
    // A cancel right after open(), before any row is read.
    early.cancel();
    std::vector<FormulaValue> values(1);
    EXPECT_FALSE(early.next(values));
    EXPECT_TRUE(early.isCancelled());
}
