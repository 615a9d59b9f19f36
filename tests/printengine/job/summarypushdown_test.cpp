// Grouping and summing in the database on SQLite: the reports of
// summarycases.h run both ways over one database give the same sections and
// counters; the plan says why a report stays in the run's process; a
// currency sum is the same whatever order its values come in.
#include "summarycases.h"

#include "printengine/job/summaryaccumulator.h"
#include "printengine/job/summaryplan.h"

#include "support/testsupport.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace qv::pe;
using namespace qv::pe::summarycases;

namespace {

// Builds the orders table once in the scratch directory and returns its path; a later call finds
// the file and returns at once, so every test in this file reads the same rows.
QString makeDatabase()
{
    const QString path = qv::test::scratchDir() + QStringLiteral("/summaries.sqlite");
    if (QFileInfo::exists(path))
        return path;
    {
        // A connection name of its own, removed at the end, keeps the setup apart from the
        // connections the runs open.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("summaries.setup"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE TABLE orders (order_id INTEGER, region TEXT, order_date TEXT,"
                                          " amount REAL, qty INTEGER, paid INTEGER)")));
        for (const OrderRow &r : orderRows()) {
            // SQLite has no date type, so a date is stored as ISO text; rows with timeOfDay get "
            // 10:30:00" appended, so the column holds plain dates and dates with a time, and an
            // invalid date is NULL.
            const QString date = !r.date.isValid() ? QStringLiteral("NULL")
                                                   : QStringLiteral("'%1%2'").arg(r.date.toString(Qt::ISODate),
                                                                                  r.timeOfDay ? " 10:30:00" : "");
            // paid goes in as its number, as the column is an integer; a negative paid stands for
            // a null and becomes NULL.
            const QString sql = QStringLiteral("INSERT INTO orders VALUES (%1, %2, %3, %4, %5, %6)")
                                    .arg(r.id)
                                    .arg(r.region.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + r.region + QLatin1Char('\''))
                                    .arg(date, r.amount, r.qty, r.paid < 0 ? QStringLiteral("NULL") : QString::number(r.paid));
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
        }
    }
    // Only after the block, once db and q are destroyed, can the connection be removed without Qt
    // warning that it is still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("summaries.setup"));
    return path;
}

// The same six fields as the PostgreSQL test, but located by file, with the table name inside it.
ReportTable ordersTable()
{
    ReportTable t;
    t.name = QStringLiteral("Orders");
    t.location.file = makeDatabase();
    t.location.table = QStringLiteral("orders");
    t.fields = {{QStringLiteral("OrderId"), FieldType::Number, {}},  {QStringLiteral("Region"), FieldType::String, {}},
                {QStringLiteral("OrderDate"), FieldType::Date, {}},  {QStringLiteral("Amount"), FieldType::Currency, {}},
                {QStringLiteral("Qty"), FieldType::Number, {}},      {QStringLiteral("Paid"), FieldType::Boolean, {}}};
    return t;
}

} // namespace

TEST(SummaryPushDown, ReportsGiveTheSameSectionsGroupedInTheDatabaseAsInTheRun)
{
    checkCases(ordersTable());
}

TEST(SummaryPushDown, TheGroupedQueryReadsOneRowPerGroup)
{
    // Read and selected count the records the groups stand for; printed too,
    // as the run counts the records of the groups it prints.
    const Outcome out = run(baseReport(ordersTable()), true);
    // groupedInProcessBecause is printed on failure to show why the planner kept the report in the
    // run.
    ASSERT_TRUE(out.result.groupedInDatabase) << out.result.groupedInProcessBecause.toStdString();
    EXPECT_EQ(out.info.recordsRead, 90);
    EXPECT_EQ(out.info.recordsSelected, 90);
    EXPECT_EQ(out.info.recordsPrinted, 90);
    // Six regions (one of them null): a header and a footer each.
    EXPECT_EQ(out.lines.size(), 1 + 6 * 2 + 1);
}

// A table with saved data is read from the saved rows, so there is nothing for the database to
// group; the reason must name saved data, and the single saved row is the only record read.
TEST(SummaryPushDown, SavedDataStaysInTheRun)
{
    ReportDefinition report = baseReport(ordersTable());
    report.savedData << SavedTableData{QStringLiteral("Orders"),
                                       {{1, QStringLiteral("East"), QStringLiteral("2024-01-05"), 1.5, 2, 1}}};
    const Outcome out = run(report, true);
    ASSERT_EQ(out.result.status, JobStatus::Completed) << out.result.errorText.toStdString();
    EXPECT_FALSE(out.result.groupedInDatabase);
    EXPECT_TRUE(out.result.groupedInProcessBecause.contains(QLatin1String("saved data")));
    EXPECT_EQ(out.info.recordsRead, 1);
}

TEST(SummaryPlanner, SharesAggregatesAndRefusesWhatDoesNotCompose)
{
    // The accepted input: group 0 on a string, group 1 on a date with condition 4, and four
    // summaries, two of them sums over slot 2 at different groups.
    SummaryPlanInput in;
    in.groups = {{0, ValueKind::String, 0, false}, {1, ValueKind::Date, 4, false}};
    in.summaries = {{1, FunctionId::Sum, 2, ValueKind::Currency, ValueKind::Currency},
                    {0, FunctionId::Sum, 2, ValueKind::Currency, ValueKind::Currency},
                    {-1, FunctionId::Maximum, 1, ValueKind::Date, ValueKind::Date},
                    {-2, FunctionId::GroupName, -1, ValueKind::String, ValueKind::String}};
    SummaryPlan plan = planSummaryQuery(in);
    ASSERT_TRUE(plan.pushed) << plan.reason.toStdString();
    ASSERT_EQ(plan.query.keys.size(), 2u);
    EXPECT_EQ(plan.query.keys[0].dateCondition, -1);
    EXPECT_EQ(plan.query.keys[1].dateCondition, 4);
    ASSERT_EQ(plan.query.aggregates.size(), 2u); // the two sums share one
    // The currency sum is asked for in units, the ten-thousandths that
    // SummaryAccumulator::fromAggregate takes back in the test below.
    EXPECT_TRUE(plan.query.aggregates[0].units);
    // aggregateOf maps each summary to its aggregate: both sums to 0, the maximum to 1, and the
    // group name to -1, as it has no aggregate.
    EXPECT_EQ(plan.aggregateOf, (std::vector<int>{0, 0, 1, -1}));
    EXPECT_EQ(plan.query.rowWidth(), 2 + 1 + 4);

    // Each case makes one change to the accepted input and expects a refusal whose reason contains
    // the given words.
    const struct
    {
        const char *name;
        std::function<void(SummaryPlanInput &)> change;
        const char *reason;
    } refused[] = {
        {"details", [](SummaryPlanInput &i) { i.detailsPrinted = true; }, "details"},
        {"records needed", [](SummaryPlanInput &i) { i.needsRecords = QStringLiteral("the object X reads"); }, "object X"},
        {"group on a computed value", [](SummaryPlanInput &i) { i.groups[0].slot = -1; }, "group #1 is not on"},
        {"yes/no sequence", [](SummaryPlanInput &i) { i.groups[0] = {0, ValueKind::Boolean, 3, false}; }, "records' order"},
        {"time group", [](SummaryPlanInput &i) { i.groups[0].kind = ValueKind::Time; }, "kind of value"},
        {"distinct count of an outer group",
         [](SummaryPlanInput &i) { i.summaries[1].function = FunctionId::DistinctCount; }, "above the innermost"},
        {"distinct count merged into others",
         [](SummaryPlanInput &i) {
             i.summaries[0].function = FunctionId::DistinctCount;
             i.groups[1].othersMerged = true;
         },
         "Others"},
        {"variance", [](SummaryPlanInput &i) { i.summaries[0].function = FunctionId::StdDev; }, "not a sum"},
        {"summary of a formula", [](SummaryPlanInput &i) { i.summaries[2].slot = -1; }, "not over a database field"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // A fresh copy each time, so one case's change never carries into the next.
        SummaryPlanInput changed = in;
        c.change(changed);
        plan = planSummaryQuery(changed);
        EXPECT_FALSE(plan.pushed);
        EXPECT_TRUE(plan.reason.contains(QLatin1String(c.reason))) << plan.reason.toStdString();
    }
    // A distinct count of the innermost group is the database's to count.
    SummaryPlanInput distinct = in;
    // summaries[0] is at group 1, the innermost; the same change to summaries[1], at group 0, is
    // refused above.
    distinct.summaries[0].function = FunctionId::DistinctCount;
    EXPECT_TRUE(planSummaryQuery(distinct).pushed);
}

TEST(SummaryAccumulator, CurrencySumsDoNotDependOnTheOrderOfTheValues)
{
    // 0.1 + 0.2 + ... in doubles depends on the order; in ten-thousandths it does not.
    const double values[] = {0.1, 0.2, 0.3, 1e9 + 0.07, -1e9, 123.4567, -0.01, 2.675};
    // forward adds the values in order, backward in reverse; summed as doubles the two totals
    // could differ in their last bits.
    SummaryAccumulator forward(FunctionId::Sum, ValueKind::Currency), backward(FunctionId::Sum, ValueKind::Currency);
    for (double v : values)
        forward.add(FormulaValue::currency(v));
    for (auto it = std::rbegin(values); it != std::rend(values); ++it)
        backward.add(FormulaValue::currency(*it));
    EXPECT_EQ(forward.value(ValueKind::Currency).toNumber(), backward.value(ValueKind::Currency).toNumber());
    // 0.1 + 0.2 + 0.3 + 0.07 + 123.4567 - 0.01 + 2.675, the billions cancelling, is 126.7917, or
    // 1267917 ten-thousandths.
    EXPECT_EQ(forward.value(ValueKind::Currency).toNumber(), 1267917 / 10000.0);
    // What a database gives for the same values in units, two groups merged.
    SummaryAccumulator merged(FunctionId::Sum, ValueKind::Currency);
    // The first four values in ten-thousandths sum to 10000000006700 and the last four to
    // -9999998738783; the third argument is the count of records each group stands for, and the
    // two merge to the same 1267917.
    merged.merge(SummaryAccumulator::fromAggregate(FunctionId::Sum, ValueKind::Currency, 4, FormulaValue::number(10000000006700.0)));
    merged.merge(SummaryAccumulator::fromAggregate(FunctionId::Sum, ValueKind::Currency, 4, FormulaValue::number(-9999998738783.0)));
    EXPECT_EQ(merged.value(ValueKind::Currency).toNumber(), 1267917 / 10000.0);
    // An average from a sum of 10 units over 3 records: 0.001 divided by 3.
    SummaryAccumulator average = SummaryAccumulator::fromAggregate(FunctionId::Average, ValueKind::Currency, 3,
                                                                   FormulaValue::number(10.0));
    EXPECT_EQ(average.value(ValueKind::Currency).toNumber(), 0.001 / 3);
}
