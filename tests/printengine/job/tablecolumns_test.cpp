// A report table's fields resolved against the real columns of an SQLite
// database the test makes: by column:, by name without case and underscores,
// for a database table and for a query, and the failures that name the table
// and the field.
#include "printengine/job/connectionfactory.h"
#include "printengine/job/tablecolumns.h"

#include "support/testsupport.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace qv::pe;

namespace {

// Builds the SQLite file once in the scratch directory; twins has order_id and OrderId, which
// match each other when case and underscores are ignored, for the ambiguity cases.
QString makeDatabase()
{
    const QString path = qv::test::scratchDir() + QStringLiteral("/columns.sqlite");
    if (QFileInfo::exists(path))
        return path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("columns.setup"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char *sql : {"CREATE TABLE orders (order_id INTEGER, customer_id INTEGER, order_date TEXT, amount REAL)",
                                "CREATE TABLE twins (order_id INTEGER, OrderId INTEGER, amount REAL)"})
            EXPECT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("columns.setup"));
    return path;
}

// An empty column means the field is matched by its name.
struct Field { const char *name; const char *column; };

// Every table is named Orders, which each failure message quotes, and reads either tableName or
// the query, whichever the case fills.
ReportTable table(const char *tableName, const char *query, std::initializer_list<Field> fields)
{
    ReportTable t;
    t.name = QStringLiteral("Orders");
    t.location.file = makeDatabase();
    t.location.table = QString::fromUtf8(tableName);
    t.location.query = QString::fromUtf8(query);
    for (const Field &f : fields)
        t.fields << TableField{QString::fromUtf8(f.name), FieldType::Number, QString::fromUtf8(f.column)};
    return t;
}

} // namespace

TEST(TableColumns, FieldsFindTheirColumns)
{
    // used lists the field indexes to resolve, or all when absent; positions gives each field's
    // column index, -1 for a field left out.
    struct Case
    {
        const char *name;
        ReportTable table;
        std::optional<QList<int>> used;
        QStringList columns;   // per field; empty when the table fails
        QList<int> positions;
        const char *error;     // part of the message when the table fails
    };
    // By name, OrderId drops case and underscore to find order_id at 0 and ORDER_DATE finds
    // order_date at 2; by column, ORDER_ID finds order_id ignoring case, but orderid does not, as
    // a named column keeps its underscores. Missing is outside used {0, 2}, so it gets an empty
    // column and -1 instead of failing. In twins an exact spelling beats the other match, so
    // OrderId is column 1 and order_id column 0, while ORDERID matches both and fails.
    const Case cases[] = {
        {"by name", table("orders", "", {{"OrderId", ""}, {"Amount", ""}, {"ORDER_DATE", ""}}), std::nullopt,
         {"order_id", "amount", "order_date"}, {0, 3, 2}, ""},
        {"by column", table("orders", "", {{"Number", "ORDER_ID"}, {"Customer", "customer_id"}}), std::nullopt,
         {"order_id", "customer_id"}, {0, 1}, ""},
        {"fewer fields than columns, any order", table("orders", "", {{"Amount", ""}}), std::nullopt, {"amount"}, {3}, ""},
        {"query columns by name", table("", "SELECT amount, order_id AS number FROM orders;", {{"Number", ""}, {"Amount", ""}}),
         std::nullopt, {"number", "amount"}, {1, 0}, ""},
        {"only the used fields", table("orders", "", {{"OrderId", ""}, {"Missing", ""}, {"Amount", ""}}), QList<int>{0, 2},
         {"order_id", "", "amount"}, {0, -1, 3}, ""},
        {"twins: the exact spelling wins", table("twins", "", {{"OrderId", ""}, {"order_id", ""}, {"X", "orderid"}}),
         std::nullopt, {"OrderId", "order_id", "OrderId"}, {1, 0, 1}, ""},

        {"no such column", table("orders", "", {{"OrderId", ""}, {"OrderNo", ""}}), std::nullopt, {}, {},
         "table \"Orders\": field \"OrderNo\" matches no column of the database table orders "
         "(its columns: order_id, customer_id, order_date, amount)"},
        {"column: not there", table("orders", "", {{"OrderId", "order_no"}}), std::nullopt, {}, {},
         "table \"Orders\": field \"OrderId\" reads the column \"order_no\", which the database table orders does not have"},
        {"column: does not drop underscores", table("orders", "", {{"OrderId", "orderid"}}), std::nullopt, {}, {},
         "field \"OrderId\" reads the column \"orderid\""},
        {"used field missing", table("orders", "", {{"OrderId", ""}, {"Missing", ""}}), QList<int>{1}, {}, {},
         "table \"Orders\": field \"Missing\" matches no column"},
        {"query lacks the column", table("", "SELECT order_id FROM orders", {{"Amount", ""}}), std::nullopt, {}, {},
         "table \"Orders\": field \"Amount\" matches no column of the table's query (its columns: order_id)"},
        {"twins: neither spelling", table("twins", "", {{"ORDERID", ""}}), std::nullopt, {}, {},
         "table \"Orders\": field \"ORDERID\" matches the columns order_id, OrderId of the database table twins; name one with \"column:\""},
        {"no such table", table("nope", "", {{"OrderId", ""}}), std::nullopt, {}, {},
         "table \"Orders\": cannot read the database table nope: no such table"},
        {"query fails", table("", "SELECT order_id FROM nope", {{"OrderId", ""}}), std::nullopt, {}, {},
         "table \"Orders\": its query cannot run: no such table"},
        {"field number", table("orders", "", {{"OrderId", ""}}), QList<int>{1}, {}, {}, "table \"Orders\": has no field number 1"},
    };
    for (const Case &c : cases) {
        // Each case opens a connection from its own table, even the failing ones, so the errors
        // below come from resolveTableColumns.
        TableConnection connection(c.table);
        ASSERT_TRUE(connection.isOpen()) << c.name << ": " << connection.errorText().toStdString();
        QString error;
        // With used set, only those fields are resolved: a missing field outside it is no failure,
        // while a used index past the last field is.
        const std::optional<TableColumns> result = resolveTableColumns(c.table, connection.database(), c.used, &error);
        // An empty columns list marks a case that must fail with a message containing error.
        if (c.columns.isEmpty()) {
            EXPECT_FALSE(result) << c.name;
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.name << ": " << error.toStdString();
        } else {
            ASSERT_TRUE(result) << c.name << ": " << error.toStdString();
            EXPECT_EQ(result->columns, c.columns) << c.name;
            EXPECT_EQ(result->positions, c.positions) << c.name;
        }
    }
}
