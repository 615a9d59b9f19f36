// Grouping and summing in the database on PostgreSQL: the reports of
// summarycases.h run both ways over one scratch database on the test run's
// server give the same sections and counters (texts grouped and compared by
// code point, amounts in a double precision column summed in ten-thousandths).
#include "summarycases.h"

#include "support/pgserver.h"
#include "support/testsupport.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace qv::pe;
using namespace qv::pe::summarycases;
using namespace qv::test;

TEST(SummaryPushDownPg, ReportsGiveTheSameSectionsGroupedInTheDatabaseAsInTheRun)
{
    PgServer server;
    QString error;
    // pgServer either fills in the server this run uses or sets error; the test stops here when
    // there is none, before any database is made.
    ASSERT_TRUE(pgServer(&server, &error)) << error.toStdString();
    // createScratchDatabase gives an empty name when it fails, with error saying why.
    const QString database = createScratchDatabase(server, &error);
    ASSERT_FALSE(database.isEmpty()) << error.toStdString();
    {
        QSqlDatabase db = openPg(server, database, QStringLiteral("setup"));
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE orders (order_id integer, region varchar(20), order_date date,"
                                          " amount double precision, qty integer, paid boolean)")))
            << q.lastError().text().toStdString();
        // Each row goes in as literal SQL: a null region and an invalid date become NULL, giving a
        // null region group and undated rows, and a negative paid becomes NULL rather than false.
        for (const OrderRow &r : orderRows()) {
            const QString sql =
                QStringLiteral("INSERT INTO orders VALUES (%1, %2, %3, %4, %5, %6)")
                    .arg(r.id)
                    .arg(r.region.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + r.region + QLatin1Char('\''))
                    .arg(r.date.isValid() ? QLatin1Char('\'') + r.date.toString(Qt::ISODate) + QLatin1Char('\'') : QStringLiteral("NULL"),
                         r.amount, r.qty,
                         r.paid < 0 ? QStringLiteral("NULL") : r.paid ? QStringLiteral("true") : QStringLiteral("false"));
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
        }
    }
    // Removed only after the block has ended, so the QSqlDatabase and QSqlQuery on the setup
    // connection are destroyed; Qt warns and keeps a connection that is still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));

    ReportTable t;
    t.name = QStringLiteral("Orders");
    // The report reads through its own connection, opened from these fields, not through the setup
    // one.
    t.location.kind = TableLocation::Kind::Connection;
    t.location.driver = QStringLiteral("QPSQL");
    t.location.host = server.host;
    t.location.port = server.port;
    t.location.user = server.user;
    t.location.database = database;
    t.location.table = QStringLiteral("orders");
    t.fields = {{QStringLiteral("OrderId"), FieldType::Number, {}},  {QStringLiteral("Region"), FieldType::String, {}},
                {QStringLiteral("OrderDate"), FieldType::Date, {}},  {QStringLiteral("Amount"), FieldType::Currency, {}},
                {QStringLiteral("Qty"), FieldType::Number, {}},      {QStringLiteral("Paid"), FieldType::Boolean, {}}};
    // The six fields have the same names and types as the SQLite test's table, so checkCases runs
    // the same reports on both.
    checkCases(t);
}
