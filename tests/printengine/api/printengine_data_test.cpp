/*
 * Tests how the print engine reaches report data, using a SQLite database built in a fresh scratch
 * folder for each test and a PostgreSQL table that is not expected to answer. Each test opens a
 * job from a report file, then reads or changes tables and parameters through the engine by job
 * number plus table index or parameter name. A failure returns false or an empty optional and
 * leaves an error code and text on that job. TableConnection is also used directly to show its
 * connect options, its per-instance connection name and its removal on destruction.
 */
#include "printengine/job/connectionfactory.h"
#include "printengine/api/printengine.h"
#include "printengine/reportfixture.h"

#include "support/testsupport.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace qv::pe;
using Type = TypedValue::Type;

namespace {

using qv::test::customerReport;
using qv::test::salesReport;

//! A scratch folder holding db/shop.sqlite (table items, view cheap) and a report
//! with tables by relative path, by absolute path, by query and by connection.
class DataTest : public ::testing::Test
{
protected:
    // Builds the database and the report file before opening the job, so the relative file path in
    // the report resolves to this database.
    void SetUp() override
    {
        ASSERT_TRUE(engine.openEngine());
        // The counter gives each test its own folder, so no test sees another test's database or
        // report.
        folder = qv::test::scratchDir() + QStringLiteral("/data-") + QString::number(++serial);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/db")));
        dbFile = folder + QStringLiteral("/db/shop.sqlite");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("data-test"));
            db.setDatabaseName(dbFile);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE items (id INTEGER, price REAL)")));
            // The view holds the rows priced under 5, so table Abs reaches a view rather than a
            // table.
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE VIEW cheap AS SELECT * FROM items WHERE price < 5")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("data-test"));
        const QString report = folder + QStringLiteral("/shop.rpt");
        // Four tables: Rel names the file relative to the report's folder, Abs uses the absolute
        // path put in for %1, Q uses a query ending in ";", and Pg uses a PostgreSQL connection
        // with its own logon.
        ASSERT_TRUE(qv::test::writeText(report, QStringLiteral(
            "format: 1\n"
            "tables:\n"
            "  - {name: Rel, file: db/shop.sqlite, table: items, fields: [{name: Id, type: number}]}\n"
            "  - {name: Abs, file: '%1', table: cheap, fields: [{name: Id, type: number}]}\n"
            "  - {name: Q, file: db/shop.sqlite, query: 'SELECT id FROM items;', fields: [{name: Id, type: number}]}\n"
            "  - name: Pg\n"
            "    connection: {driver: QPSQL, host: 127.0.0.1, port: 1, database: shop, user: reader}\n"
            "    table: items\n"
            "    logon: {server: 127.0.0.1, database: shop, user: reader, password: secret}\n"
            "    fields: [{name: Id, type: number}]\n").arg(dbFile)));
        job = engine.openJob(report);
        ASSERT_GT(job, 0) << engine.errorText(0).toStdString();
    }

    // Shared by every instance of the fixture, so the count keeps growing across the tests of one
    // run.
    static inline int serial = 0;
    PrintEngine engine;
    QString folder, dbFile;
    int job = 0;
};

} // namespace

// Reads and sets table locations, logons and sessions. Propagating a logon or a session sets it on
// all four tables; otherwise only the named table changes.
TEST_F(DataTest, TableLocationLogonAndSession)
{
    EXPECT_EQ(engine.tableCount(job), 4);
    const auto rel = engine.tableLocation(job, 0);
    ASSERT_TRUE(rel);
    EXPECT_EQ(rel->kind, TableLocation::Kind::SqliteFile);
    // The relative db/shop.sqlite is resolved against the report's folder, giving the full cleaned
    // path.
    EXPECT_EQ(rel->file, QDir::cleanPath(dbFile));
    EXPECT_EQ(rel->table, QStringLiteral("items"));
    // Index 4 is one past the last table, so it fails with IndexOutOfRange.
    EXPECT_FALSE(engine.tableLocation(job, 4));
    EXPECT_EQ(engine.errorCode(job), IndexOutOfRange);

    // A relative file is taken against the report's folder; the setter checks the record.
    TableLocation moved{};
    // The spaces around the file name are trimmed before it is resolved against the folder, as the
    // next check expects.
    moved.file = QStringLiteral(" other/x.sqlite ");
    moved.query = QStringLiteral("SELECT 1");
    EXPECT_TRUE(engine.setTableLocation(job, 1, moved));
    EXPECT_EQ(engine.tableLocation(job, 1)->file, folder + QStringLiteral("/other/x.sqlite"));
    // A location holding both a table and a query is refused as InvalidValue.
    moved.table = QStringLiteral("both");
    EXPECT_FALSE(engine.setTableLocation(job, 1, moved));
    EXPECT_EQ(engine.errorCode(job), InvalidValue);
    // A Connection location with only a table set is refused as well.
    EXPECT_FALSE(engine.setTableLocation(job, 1, TableLocation{.kind = TableLocation::Kind::Connection, .table = QStringLiteral("t")}));

    const auto logon = engine.tableLogon(job, 3);
    ASSERT_TRUE(logon);
    EXPECT_EQ(logon->server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(logon->user, QStringLiteral("reader"));
    EXPECT_EQ(logon->password, QStringLiteral("secret"));
    // Propagation sets every table; without it only the one.
    EXPECT_TRUE(engine.setTableLogon(job, 0, TableLogon{QStringLiteral("s"), QStringLiteral("d"), QStringLiteral("u"), QStringLiteral("p")}, true));
    EXPECT_EQ(engine.tableLogon(job, 3)->database, QStringLiteral("d"));
    // Without the flag only table 1 changes, and table 2 keeps the server s from the propagated
    // logon.
    EXPECT_TRUE(engine.setTableLogon(job, 1, TableLogon{QStringLiteral("one")}));
    EXPECT_EQ(engine.tableLogon(job, 1)->server, QStringLiteral("one"));
    EXPECT_EQ(engine.tableLogon(job, 2)->server, QStringLiteral("s"));
    EXPECT_TRUE(engine.setTableSession(job, 2, TableSession{QStringLiteral("su"), QStringLiteral("sp")}, true));
    EXPECT_EQ(engine.tableSession(job, 0)->user, QStringLiteral("su"));
    // Only table 0 takes own, and table 3 keeps su from the propagated session.
    EXPECT_TRUE(engine.setTableSession(job, 0, TableSession{QStringLiteral("own")}));
    EXPECT_EQ(engine.tableSession(job, 3)->user, QStringLiteral("su"));
    // An unknown job number fails.
    EXPECT_FALSE(engine.setTableSession(job + 99, 0, {}));
}

// The connectivity check opens each SQLite source and reports a DatabaseError whose text names the
// missing table, column or file.
TEST_F(DataTest, ConnectivityOfSqliteTables)
{
    EXPECT_TRUE(engine.testTableConnectivity(job, 0)) << engine.errorText(job).toStdString(); // relative path, table
    EXPECT_TRUE(engine.testTableConnectivity(job, 1)) << engine.errorText(job).toStdString(); // absolute path, view
    EXPECT_TRUE(engine.testTableConnectivity(job, 2)) << engine.errorText(job).toStdString(); // query with ";"

    TableLocation loc = *engine.tableLocation(job, 0);
    // Pointing at a table that does not exist fails, and the message names that table.
    loc.table = QStringLiteral("missing");
    ASSERT_TRUE(engine.setTableLocation(job, 0, loc));
    EXPECT_FALSE(engine.testTableConnectivity(job, 0));
    EXPECT_EQ(engine.errorCode(job), DatabaseError);
    EXPECT_TRUE(engine.errorText(job).contains(QStringLiteral("missing"))) << engine.errorText(job).toStdString();

    // Clears the table so that the location holds a query alone.
    loc.table.clear();
    loc.query = QStringLiteral("SELECT nope FROM items");
    ASSERT_TRUE(engine.setTableLocation(job, 0, loc));
    EXPECT_FALSE(engine.testTableConnectivity(job, 0));
    EXPECT_TRUE(engine.errorText(job).contains(QStringLiteral("nope"))) << engine.errorText(job).toStdString();

    // A missing file fails instead of being opened as a new, empty database.
    loc.file = QStringLiteral("db/gone.sqlite");
    ASSERT_TRUE(engine.setTableLocation(job, 0, loc));
    EXPECT_FALSE(engine.testTableConnectivity(job, 0));
    EXPECT_EQ(engine.errorCode(job), DatabaseError);
    EXPECT_TRUE(engine.errorText(job).contains(QStringLiteral("gone.sqlite")));
    // The file is still absent afterwards, so the check did not create it.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/db/gone.sqlite"))); // never created

    // Index 9 fails before any connection is tried.
    EXPECT_FALSE(engine.testTableConnectivity(job, 9));
    EXPECT_EQ(engine.errorCode(job), IndexOutOfRange);
    // Every connection was removed again.
    for (const QString &name : QSqlDatabase::connectionNames())
        EXPECT_FALSE(name.startsWith(QStringLiteral("qv.pe."))) << name.toStdString();
}

// Skipped when Qt has no PostgreSQL driver. Otherwise the connection options get a
// connect_timeout, and a failing check names the host.
TEST_F(DataTest, ConnectivityOfUnreachableServerIsBoundedAndFails)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        GTEST_SKIP() << "no QPSQL driver";
    // A server that does not answer cannot hold the caller up: a PostgreSQL
    // connection is made with a connect timeout, unless the table's options
    // name one of their own.
    ReportTable table = engine.report(job)->tables.at(3);
    {
        // Built without a timeout argument, the options get connect_timeout=5, and the connection
        // is not open.
        TableConnection connection(table);
        EXPECT_FALSE(connection.isOpen());
        EXPECT_EQ(connection.database().connectOptions(), QStringLiteral("connect_timeout=5"));
    }
    table.location.options = QStringLiteral("sslmode=disable;connect_timeout=2");
    {
        // The second argument is the timeout, but options that already name a connect_timeout are
        // kept as they are.
        TableConnection connection(table, 7);
        EXPECT_EQ(connection.database().connectOptions(), QStringLiteral("sslmode=disable;connect_timeout=2"));
    }
    table.location.options = QStringLiteral("sslmode=disable");
    {
        TableConnection connection(table, 7);
        // Options without a connect_timeout get the given 7 appended after a ";".
        EXPECT_EQ(connection.database().connectOptions(), QStringLiteral("sslmode=disable;connect_timeout=7"));
    }

    EXPECT_FALSE(engine.testTableConnectivity(job, 3));
    EXPECT_EQ(engine.errorCode(job), DatabaseError);
    EXPECT_FALSE(engine.errorText(job).trimmed().isEmpty());
    EXPECT_TRUE(engine.errorText(job).contains(QStringLiteral("127.0.0.1")))
        << engine.errorText(job).toStdString();

    TableLocation loc = *engine.tableLocation(job, 3);
    // An unknown driver name fails, and the message names the driver.
    loc.driver = QStringLiteral("QNOSUCH");
    ASSERT_TRUE(engine.setTableLocation(job, 3, loc));
    EXPECT_FALSE(engine.testTableConnectivity(job, 3));
    EXPECT_TRUE(engine.errorText(job).contains(QStringLiteral("QNOSUCH")));
}

// A TableConnection registers a named Qt connection while it lives and removes it when destroyed,
// and two connections get different names.
TEST_F(DataTest, ConnectionGivesRowsAndRemovesItself)
{
    // Table 2 reads through a query, so sourceQuery is that query.
    ReportTable table = engine.report(job)->tables.at(2);
    QString name;
    {
        TableConnection connection(table);
        ASSERT_TRUE(connection.isOpen()) << connection.errorText().toStdString();
        name = connection.connectionName();
        EXPECT_TRUE(QSqlDatabase::contains(name));
        // The trailing ";" of the stored query is dropped.
        EXPECT_EQ(connection.sourceQuery(), QStringLiteral("SELECT id FROM items"));
        QSqlQuery q(connection.database());
        EXPECT_TRUE(q.exec(connection.sourceQuery()));
    }
    // The name is gone once the connection object is destroyed.
    EXPECT_FALSE(QSqlDatabase::contains(name));
    TableConnection other(engine.report(job)->tables.at(0));
    // A new connection takes a different name from the one that was removed.
    EXPECT_NE(other.connectionName(), name);
    EXPECT_TRUE(other.checkSource());
}

// Checks the comma-separated text forms of dates and times, the text of numbers, the lenient
// fromText, and the strict converted, which gives an empty optional for text it cannot read.
TEST(ParameterValues, TextFormsBothWays)
{
    // Dates and times are written as comma-separated, zero-padded fields, year first.
    EXPECT_EQ((TypedValue{Type::Date, QDate(2000, 7, 5)}).text(), QStringLiteral("2000,07,05"));
    EXPECT_EQ((TypedValue{Type::DateTime, QDateTime(QDate(2000, 7, 5), QTime(13, 4, 0))}).text(), QStringLiteral("2000,07,05,13,04,00"));
    EXPECT_EQ((TypedValue{Type::Time, QTime(9, 30, 5)}).text(), QStringLiteral("09,30,05"));
    EXPECT_EQ((TypedValue{Type::Number, 2.5}).text(), QStringLiteral("2.5"));
    // One third is written with 15 significant digits.
    EXPECT_EQ((TypedValue{Type::Currency, 1.0 / 3}).text(), QStringLiteral("0.333333333333333"));
    EXPECT_EQ((TypedValue{Type::Boolean, true}).text(), QStringLiteral("1"));
    EXPECT_EQ(TypedValue::fromText(Type::Date, QStringLiteral("2000,07,05")).value, QVariant(QDate(2000, 7, 5)));
    // Only the hour is given, so minutes and seconds are 0.
    EXPECT_EQ(TypedValue::fromText(Type::Time, QStringLiteral("13")).value, QVariant(QTime(13, 0, 0))); // missing ones are 0
    // fromText reads "1x" as true, whereas converted below refuses text it cannot read.
    EXPECT_EQ(TypedValue::fromText(Type::Boolean, QStringLiteral("1x")).value, QVariant(true));
    EXPECT_EQ(TypedValue::fromText(Type::Number, QStringLiteral("2.5")).value, QVariant(2.5));

    // converted accepts the ISO form as well as the comma form.
    EXPECT_EQ(TypedValue::converted(Type::Date, QStringLiteral("2024-07-01"))->value, QVariant(QDate(2024, 7, 1)));
    EXPECT_EQ(TypedValue::converted(Type::Date, QStringLiteral("2024,07,01"))->value, QVariant(QDate(2024, 7, 1)));
    EXPECT_FALSE(TypedValue::converted(Type::Date, QStringLiteral("soon")));
    // Month 13 is refused even in the comma form.
    EXPECT_FALSE(TypedValue::converted(Type::Date, QStringLiteral("2024,13,01")));
    EXPECT_FALSE(TypedValue::converted(Type::Number, QStringLiteral("12abc")));
    // An integer converts to a currency double.
    EXPECT_EQ(TypedValue::converted(Type::Currency, 7)->value, QVariant(7.0));
    EXPECT_FALSE(TypedValue::converted(Type::Boolean, QStringLiteral("maybe")));
    // A date does not convert to a time.
    EXPECT_FALSE(TypedValue::converted(Type::Time, QDate(2024, 1, 1)));
}

// Reads a parameter by index and by name, together with its default and flags, then changes its
// value kind and its pick list options.
TEST_F(DataTest, ParameterFieldAndOptions)
{
    const int c = engine.openJob(customerReport());
    ASSERT_GT(c, 0);
    ASSERT_EQ(engine.parameterCount(c), 1);
    const auto byIndex = engine.parameterField(c, 0);
    // Lookup by name ignores case, so "region" finds Region.
    const auto byName = engine.parameterField(c, QStringLiteral("region"));
    ASSERT_TRUE(byIndex && byName);
    EXPECT_EQ(byIndex->name, QStringLiteral("Region"));
    EXPECT_EQ(byName->prompt, QStringLiteral("Which region?"));
    EXPECT_EQ(byName->type, Type::String);
    EXPECT_EQ(byName->defaultValue, (TypedValue{Type::String, QStringLiteral("North")}));
    // No current value has been set yet, and the field reports that it needs one.
    EXPECT_FALSE(byName->currentValue);
    EXPECT_TRUE(byName->needsCurrentValue);
    EXPECT_FALSE(byName->limited || byName->hidden);
    EXPECT_FALSE(engine.parameterField(c, 1));
    EXPECT_EQ(engine.errorCode(c), IndexOutOfRange);
    // The third argument names a subreport, and the main report's parameter is not found there.
    EXPECT_FALSE(engine.parameterField(c, QStringLiteral("Region"), QStringLiteral("Subreport")));
    EXPECT_EQ(engine.errorCode(c), ParameterNotFound);
    // The count is -1 for an unknown parameter rather than an error return.
    EXPECT_EQ(engine.parameterDefaultValueCount(c, QStringLiteral("Nope")), -1);

    const auto info = engine.parameterValueInfo(c, QStringLiteral("Region"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, ReportParameter::ValueKind::Discrete);
    EXPECT_FALSE(info->allowsMultiple);
    ParameterValueInfo changed = *info;
    changed.allowsMultiple = true;
    changed.kind = ReportParameter::ValueKind::DiscreteAndRange;
    // The empty third argument selects the main report.
    EXPECT_TRUE(engine.setParameterValueInfo(c, QStringLiteral("Region"), {}, changed));
    EXPECT_EQ(engine.parameterValueInfo(c, QStringLiteral("Region")), changed);

    const auto pick = engine.parameterPickList(c, QStringLiteral("Region"));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->sort, ReportParameter::PickListSort::AlphaAscending);
    const PickListOptions descending{true, ReportParameter::PickListSort::AlphaDescending, true};
    EXPECT_TRUE(engine.setParameterPickList(c, QStringLiteral("Region"), {}, descending));
    EXPECT_EQ(engine.parameterPickList(c, QStringLiteral("Region")), descending);
    // A sort value outside the enum's members is refused as InvalidValue.
    EXPECT_FALSE(engine.setParameterPickList(c, QStringLiteral("Region"), {}, PickListOptions{false, ReportParameter::PickListSort(9)}));
    EXPECT_EQ(engine.errorCode(c), InvalidValue);
}

// Lists, adds and deletes default values along with their descriptions; a date parameter refuses
// text that is not a date.
TEST_F(DataTest, ParameterDefaultValues)
{
    const int c = engine.openJob(customerReport());
    const QString region = QStringLiteral("Region");
    ASSERT_EQ(engine.parameterDefaultValueCount(c, region), 4);
    EXPECT_EQ(engine.parameterDefaultValue(c, region, {}, 1), (TypedValue{Type::String, QStringLiteral("South")}));
    EXPECT_EQ(engine.parameterValueDescription(c, region, {}, 0), QStringLiteral("Northern offices"));
    // Default value 3 has no description, so it gives an empty string.
    EXPECT_EQ(engine.parameterValueDescription(c, region, {}, 3), QString());
    EXPECT_FALSE(engine.parameterDefaultValue(c, region, {}, 4));
    EXPECT_EQ(engine.errorCode(c), IndexOutOfRange);

    EXPECT_TRUE(engine.addParameterDefaultValue(c, region, {}, {Type::String, QStringLiteral("Central")}, QStringLiteral("Head office")));
    EXPECT_EQ(engine.parameterDefaultValueCount(c, region), 5);
    EXPECT_EQ(engine.parameterValueDescription(c, region, {}, 4), QStringLiteral("Head office"));
    // Deleting index 0 shifts the rest down, so South is now first.
    EXPECT_TRUE(engine.deleteParameterDefaultValue(c, region, {}, 0));
    EXPECT_EQ(engine.parameterDefaultValue(c, region, {}, 0)->value, QVariant(QStringLiteral("South")));
    // After the delete there are 4 values, at indexes 0 to 3, so index 4 fails.
    EXPECT_FALSE(engine.deleteParameterDefaultValue(c, region, {}, 4));

    const int s = engine.openJob(salesReport());
    const QString from = QStringLiteral("From Date");
    EXPECT_EQ(engine.parameterDefaultValue(s, from, {}, 1), (TypedValue{Type::Date, QDate(2024, 7, 1)}));
    EXPECT_EQ(engine.parameterDefaultValue(s, from, {}, 1)->text(), QStringLiteral("2024,07,01"));
    // The text is not a date, so nothing is added and the count stays at 2.
    EXPECT_FALSE(engine.addParameterDefaultValue(s, from, {}, {Type::String, QStringLiteral("next week")}));
    EXPECT_EQ(engine.errorCode(s), InvalidValue);
    EXPECT_TRUE(engine.errorText(s).contains(QStringLiteral("next week")));
    EXPECT_EQ(engine.parameterDefaultValueCount(s, from), 2);
}

// Current values follow the parameter's kind, either a single discrete value or ranges with flags.
// Text is converted to the parameter's type, and text that cannot be converted is refused.
TEST_F(DataTest, ParameterCurrentValuesAndRanges)
{
    const int s = engine.openJob(salesReport());
    const QString from = QStringLiteral("From Date");
    // Reads a fresh copy of the first parameter each time, so it reflects every change the engine
    // has made.
    auto param = [&] { return engine.report(s)->parameters.at(0); };

    // String text in ISO form is stored as a date.
    EXPECT_TRUE(engine.addParameterCurrentValue(s, from, {}, {Type::String, QStringLiteral("2024-03-01")}));
    EXPECT_EQ(engine.parameterField(s, from)->currentValue, (TypedValue{Type::Date, QDate(2024, 3, 1)}));
    // Single-valued: a second value is refused; clearing makes room.
    EXPECT_FALSE(engine.addParameterCurrentValue(s, from, {}, {Type::Date, QDate(2024, 4, 1)}));
    EXPECT_EQ(engine.errorCode(s), InvalidValue);
    EXPECT_TRUE(engine.clearParameterCurrentValues(s, from));
    EXPECT_TRUE(param().currentValues.isEmpty());
    EXPECT_FALSE(engine.parameterField(s, from)->currentValue);
    // Text that is not a date is refused, a date in value text form taken.
    EXPECT_FALSE(engine.addParameterCurrentValue(s, from, {}, {Type::String, QStringLiteral("yesterday")}));
    EXPECT_EQ(engine.errorCode(s), InvalidValue);
    EXPECT_FALSE(engine.addParameterCurrentValue(s, from, {}, {Type::Date, QVariant()})); // null not allowed
    // The comma form of the date is accepted as well.
    EXPECT_TRUE(engine.addParameterCurrentValue(s, from, {}, {Type::Date, QStringLiteral("2000,07,05")}));
    EXPECT_EQ(param().currentValues, (QList<QVariant>{QDate(2000, 7, 5)}));
    // A discrete parameter takes no ranges.
    EXPECT_FALSE(engine.addParameterCurrentRange(s, from, {}, {Type::Date, QDate(2024, 1, 1)}, {}, NoUpperBound));

    ParameterValueInfo info = *engine.parameterValueInfo(s, from);
    info.kind = ReportParameter::ValueKind::Range;
    info.allowsMultiple = true;
    ASSERT_TRUE(engine.setParameterValueInfo(s, from, {}, info));
    ASSERT_TRUE(engine.clearParameterCurrentValues(s, from));
    EXPECT_FALSE(engine.addParameterCurrentValue(s, from, {}, {Type::Date, QDate(2024, 1, 1)})); // ranges only
    // From 1 excluded to 4 included: 1; no lower up to 4 included: 9; from 2 included open: 6.
    EXPECT_TRUE(engine.addParameterCurrentRange(s, from, {}, {Type::Date, QDate(2024, 1, 1)}, {Type::Date, QDate(2024, 4, 1)}, 1));
    EXPECT_TRUE(engine.addParameterCurrentRange(s, from, {}, {}, {Type::String, QStringLiteral("2024-04-01")}, 9));
    EXPECT_TRUE(engine.addParameterCurrentRange(s, from, {}, {Type::Date, QDate(2024, 2, 1)}, {}, 6));
    // "x" is not a date, so the range is refused.
    EXPECT_FALSE(engine.addParameterCurrentRange(s, from, {}, {Type::String, QStringLiteral("x")}, {}, 6));
    // A range with neither bound and flag 16 is refused.
    EXPECT_FALSE(engine.addParameterCurrentRange(s, from, {}, {}, {}, 16));
    const QList<ParameterRange> ranges = param().currentRanges;
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_EQ(ranges[0].start, QVariant(QDate(2024, 1, 1)));
    EXPECT_FALSE(ranges[0].includeStart);
    EXPECT_TRUE(ranges[0].includeEnd);
    EXPECT_FALSE(ranges[1].start);
    EXPECT_EQ(ranges[1].end, QVariant(QDate(2024, 4, 1)));
    EXPECT_TRUE(ranges[1].includeEnd);
    EXPECT_TRUE(ranges[2].includeStart);
    EXPECT_FALSE(ranges[2].end);
    // The sales report has no To Date parameter.
    EXPECT_FALSE(engine.clearParameterCurrentValues(s, QStringLiteral("To Date")));
    EXPECT_EQ(engine.errorCode(s), ParameterNotFound);
}

// A number parameter limited to 1 to 10 that takes several values and allows null.
TEST_F(DataTest, LimitedNumberParameter)
{
    const QString path = folder + QStringLiteral("/limits.rpt");
    ASSERT_TRUE(qv::test::writeText(path, QStringLiteral("format: 1\n"
                                                         "parameters:\n"
                                                         "  - {name: Qty, type: number, min: 1, max: 10, multiple: true, allowNull: true}\n")));
    const int l = engine.openJob(path);
    ASSERT_GT(l, 0) << engine.errorText(0).toStdString();
    const QString qty = QStringLiteral("Qty");
    EXPECT_TRUE(engine.parameterField(l, qty)->limited);
    // 10 equals the maximum and is accepted, so the upper bound is inclusive.
    EXPECT_TRUE(engine.addParameterCurrentValue(l, qty, {}, {Type::Number, 10}));
    // The text "2.5" is converted to a number within the limits.
    EXPECT_TRUE(engine.addParameterCurrentValue(l, qty, {}, {Type::String, QStringLiteral("2.5")}));
    EXPECT_TRUE(engine.addParameterCurrentValue(l, qty, {}, {Type::Number, QVariant()}));
    // 11 is above the maximum, and the message mentions the limits.
    EXPECT_FALSE(engine.addParameterCurrentValue(l, qty, {}, {Type::Number, 11}));
    EXPECT_TRUE(engine.errorText(l).contains(QStringLiteral("limits")));
    // Values are stored in the order added, as doubles, with the null kept.
    EXPECT_EQ(engine.report(l)->parameters.at(0).currentValues, (QList<QVariant>{10.0, 2.5, QVariant()}));
}
