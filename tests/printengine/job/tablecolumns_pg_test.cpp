// Report tables resolved against the real columns of a PostgreSQL database on
// the test run's server: PostgreSQL folds unquoted names to lower case and
// keeps quoted ones, and reports a missing table in its own words.
#include "printengine/job/connectionfactory.h"
#include "printengine/job/tablecolumns.h"

#include "support/pgserver.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace qv::pe;
using namespace qv::test;

TEST(TableColumnsPg, FieldsFindTheirColumnsOnPostgreSql)
{
    PgServer server;
    QString error;
    ASSERT_TRUE(pgServer(&server, &error)) << error.toStdString();
    const QString database = createScratchDatabase(server, &error);
    ASSERT_FALSE(database.isEmpty()) << error.toStdString();
    {
        QSqlDatabase db = openPg(server, database, QStringLiteral("setup"));
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        QSqlQuery query(db);
        // Order_Id is unquoted and folds to order_id, while "OrderDate" is quoted and keeps its
        // capitals, which the expected column lists below depend on.
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE SCHEMA sales; CREATE TABLE sales.orders (Order_Id integer, \"OrderDate\" date,"
                                              " amount numeric(12,2), line_no integer)")))
            << query.lastError().text().toStdString();
    }
    // Removed after the block ends, once the setup QSqlDatabase and QSqlQuery are destroyed.
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));

    // columns is what each field resolves to, in field order; error is a part of the message
    // expected when the table fails.
    struct Case
    {
        const char *name;
        const char *table;
        const char *query;
        QList<TableField> fields;
        QStringList columns;  // empty: the table fails
        const char *error;
    };
    // An empty column means the field is matched by its name.
    const auto field = [](const char *name, const char *column = "") {
        return TableField{QString::fromUtf8(name), FieldType::Number, QString::fromUtf8(column)};
    };
    // OrderId finds order_id because matching by name drops case and underscores; the
    // no-such-table message is checked only up to the colon, as what follows is the server's own
    // text.
    const Case cases[] = {
        {"by name", "sales.orders", "", {field("OrderId"), field("OrderDate"), field("Amount")}, {"order_id", "OrderDate", "amount"}, ""},
        {"by column", "sales.orders", "", {field("Line", "LINE_NO")}, {"line_no"}, ""},
        {"query", "", "SELECT amount AS total, order_id FROM sales.orders", {field("OrderId"), field("Total")}, {"order_id", "total"}, ""},
        {"no such column", "sales.orders", "", {field("OrderNo")}, {},
         "table \"Orders\": field \"OrderNo\" matches no column of the database table sales.orders (its columns: order_id, OrderDate, amount, line_no)"},
        {"no such table", "sales.nope", "", {field("OrderId")}, {}, "table \"Orders\": cannot read the database table sales.nope: "},
        {"query fails", "", "SELECT order_no FROM sales.orders", {field("OrderId")}, {},
         "table \"Orders\": its query cannot run: ERROR:  column \"order_no\" does not exist"},
    };
    for (const Case &c : cases) {
        ReportTable table;
        table.name = QStringLiteral("Orders");
        table.location.kind = TableLocation::Kind::Connection;
        table.location.driver = QStringLiteral("QPSQL");
        table.location.host = server.host;
        table.location.port = server.port;
        table.location.user = server.user;
        table.location.database = database;
        // An empty table with a query reads the query's columns; each case sets only one of the
        // two.
        table.location.table = QString::fromUtf8(c.table);
        table.location.query = QString::fromUtf8(c.query);
        table.fields = c.fields;
        // Each case opens its own connection from the location; opening succeeds even for a
        // missing table, as the failure comes from resolveTableColumns.
        TableConnection connection(table);
        ASSERT_TRUE(connection.isOpen()) << connection.errorText().toStdString();
        // No used-field list, so every field must find a column; error is reused across cases and
        // is only read when a case expects failure.
        const auto result = resolveTableColumns(table, connection.database(), std::nullopt, &error);
        if (c.columns.isEmpty()) {
            EXPECT_FALSE(result) << c.name;
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.name << ": " << error.toStdString();
        } else {
            ASSERT_TRUE(result) << c.name << ": " << error.toStdString();
            EXPECT_EQ(result->columns, c.columns) << c.name;
        }
    }
}
