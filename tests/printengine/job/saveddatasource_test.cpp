// The saved-data record source: rows kept with the report, converted as the
// database's would be, and linked tables joined in memory (inner and left
// outer, nulls never matching), with the failures that end a run.
#include "printengine/job/reportrunner.h"
#include "printengine/job/saveddatasource.h"
#include "sourcerows.h"

#include <gtest/gtest.h>

using namespace qv::pe;

using qv::test::readAll;

namespace {

// Builds Orders linked on CustomerId to Customers with the given join, and stores rows for both
// tables in the report itself. The saved rows for Orders are filed under "orders" in lower case,
// and the tests still expect the source to find them for the table Orders.
ReportDefinition savedReport(TableLink::Join join)
{
    ReportDefinition r;
    ReportTable orders;
    orders.name = QStringLiteral("Orders");
    orders.fields << TableField{QStringLiteral("OrderId"), FieldType::Number, {}}
                  << TableField{QStringLiteral("CustomerId"), FieldType::Number, {}}
                  << TableField{QStringLiteral("OrderDate"), FieldType::Date, {}}
                  << TableField{QStringLiteral("Paid"), FieldType::Boolean, {}};
    ReportTable customers;
    customers.name = QStringLiteral("Customers");
    customers.fields << TableField{QStringLiteral("CustomerId"), FieldType::Number, {}}
                     << TableField{QStringLiteral("Name"), FieldType::String, {}};
    // Table order sets the SourceField table index: Orders is 0 and Customers is 1.
    r.tables << orders << customers;
    r.links << TableLink{QStringLiteral("Orders"), QStringLiteral("CustomerId"), QStringLiteral("Customers"),
                         QStringLiteral("CustomerId"), join};
    // Values as a file gives them (texts, numbers) and as a database would (a date, a bool).
    r.savedData << SavedTableData{QStringLiteral("orders"),
                                  {{10, 1, QStringLiteral("2024-01-05"), 1},
                                   {11, 2, QDate(2024, 2, 29), false},
                                   {12, 9, QStringLiteral("2024-03-01"), QStringLiteral("t")},
                                   {13, QVariant(), QVariant(), QVariant()},
                                   {14, 1.0, QStringLiteral("2023-12-31"), QStringLiteral("f")}}}
                << SavedTableData{QStringLiteral("Customers"),
                                  {{1, QStringLiteral("zeta")}, {2, QStringLiteral("Zoë")}, {QVariant(), QStringLiteral("nobody")},
                                   {1, QStringLiteral("zeta again")}}};
    return r;
}

} // namespace

TEST(SavedDataSource, JoinsTheSavedRowsOfLinkedTables)
{
    struct Case
    {
        const char *name;
        TableLink::Join join;
        std::vector<SourceField> fields;
        QStringList rows;
    };
    // Each SourceField is {table index, field index}, so {0, 2} is Orders.OrderDate. In the join
    // cases, Customers has two rows with key 1, so orders 10 and 14 each appear twice. Order 14's
    // key 1.0 still matches 1. Order 12 has key 9, which matches nothing. Order 13 has a null key,
    // which never matches, not even the Customers row whose key is also null. The inner join drops
    // orders 12 and 13, and the left outer join keeps them with a null name.
    const Case cases[] = {
        {"one table", TableLink::Join::Inner, {{0, 0}, {0, 2}, {0, 3}},
         {"10 | Date(2024,1,5) | TRUE", "11 | Date(2024,2,29) | FALSE", "12 | Date(2024,3,1) | TRUE", "13 | null | null",
          "14 | Date(2023,12,31) | FALSE"}},
        {"inner join", TableLink::Join::Inner, {{0, 0}, {1, 1}},
         {"10 | \"zeta\"", "10 | \"zeta again\"", "11 | \"Zoë\"", "14 | \"zeta\"", "14 | \"zeta again\""}},
        {"left outer join", TableLink::Join::LeftOuter, {{0, 0}, {1, 1}},
         {"10 | \"zeta\"", "10 | \"zeta again\"", "11 | \"Zoë\"", "12 | null", "13 | null", "14 | \"zeta\"",
          "14 | \"zeta again\""}},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh report and a fresh source.
        SavedDataSource source(savedReport(c.join), c.fields);
        ASSERT_TRUE(source.open()) << c.name << ": " << source.error().toStdString();
        EXPECT_EQ(readAll(source, c.fields.size()), c.rows) << c.name;
    }
}

TEST(SavedDataSource, FailsWithoutRowsOfATableAndStopsOnCancel)
{
    ReportDefinition report = savedReport(TableLink::Join::Inner);
    // Drops the saved rows of Customers, which are the last entry.
    report.savedData.removeLast();
    // Reads a Customers field, so the missing rows make open() fail rather than being ignored.
    SavedDataSource missing(report, {{0, 0}, {1, 1}});
    EXPECT_FALSE(missing.open());
    EXPECT_EQ(missing.errorCode(), RunValueError);
    EXPECT_EQ(missing.error(), QStringLiteral("table \"Customers\": the report's saved data has no rows of it"));

    // Reads only an Orders field, so the source needs only the Orders rows.
    SavedDataSource source(savedReport(TableLink::Join::Inner), {{0, 0}});
    ASSERT_TRUE(source.open());
    std::vector<FormulaValue> values(1);
    EXPECT_TRUE(source.next(values));
    // A cancel between rows makes the next call to next() return false. It counts as a cancel and
    // leaves errorCode at 0.
    source.cancel();
    EXPECT_FALSE(source.next(values));
    EXPECT_TRUE(source.isCancelled());
    EXPECT_EQ(source.errorCode(), 0);
}
