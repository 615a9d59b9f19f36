/*
 * Runs runReport over rows of an in-memory Orders table and records every printed section as a
 * text line, such as "GF1:80.00|44.4". The tests compare these lines with expectations for date
 * and boolean group conditions, summaries, group selection, top and bottom N, sorting, formula
 * timing, cancels, failures, special fields and parameters. runOver builds a PrintJob and gives
 * runReport a factory that makes a MemorySource from the compiled program's field list. Afterwards
 * it copies the sink's lines and the job's info and status into an Outcome. Its ordered flag tells
 * the run that the source already gives rows in group order; one test checks that both paths print
 * the same lines.
 */
#include "printengine/formula/formulaprogram.h"
#include "printengine/job/reportrunner.h"
#include "printengine/job/runsource.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <functional>

#include <ostream>

using namespace qv::pe;

// Lets gtest print QString values in failure messages as quoted text.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

//! Rows of the table Orders in memory, handed out by the run's slots.
class MemorySource final : public RecordSource
{
public:
    // Maps each field slot of the program to a column of the one table and to the slot's value
    // kind, so output slot s matches program slot s. Only the field name is looked up; the table
    // part of a FieldUse is not used.
    MemorySource(const ReportTable &table, const QList<QList<QVariant>> &rows, const FormulaProgram &program)
        : m_rows(rows)
    {
        for (const FieldUse &f : program.fields())
            m_columns.emplace_back(table.fieldIndex(f.field), f.kind);
    }
    bool next(std::vector<FormulaValue> &out) override
    {
        // Running out of rows ends the source with no error.
        if (m_row >= m_rows.size())
            return false;
        // onRow gets the zero-based index of the row about to be read; the cancel test uses it to
        // cancel the job at row 1000.
        if (onRow)
            onRow(m_row);
        const QList<QVariant> &row = m_rows[m_row++];
        for (size_t s = 0; s < m_columns.size(); ++s)
            out[s] = FormulaValue::fromVariant(m_columns[s].second, row[m_columns[s].first]);
        return true;
    }
    QString error() const override { return {}; }
    int errorCode() const override { return 0; }
    // Cancelling the source does nothing, so a cancelled run can stop reading only by no longer
    // calling next().
    void cancel() override {}

    std::function<void(qsizetype)> onRow;

private:
    QList<QList<QVariant>> m_rows;
    std::vector<std::pair<int, ValueKind>> m_columns;
    qsizetype m_row = 0;
};

//! Each printed section as "label:value|value".
class RecordingSink final : public SectionSink
{
public:
    // Keeps a pointer to the report passed to begin; add() looks up each section through it, so
    // that report must outlive the add calls.
    bool begin(const ReportDefinition &report, SectionEvaluator &, QString *) override
    {
        m_report = &report;
        return true;
    }
    bool add(const PrintedSection &section, QString *) override
    {
        // section.section is an index into the report's sections.
        const ReportSection &s = m_report->sections[section.section];
        QString label;
        switch (s.area()) {
        case Area::ReportHeader: label = QStringLiteral("RH"); break;
        case Area::PageHeader: label = QStringLiteral("PH"); break;
        // Group numbers are zero-based in the report and one-based in the label: group 0 prints as
        // "GH1".
        case Area::GroupHeader: label = QStringLiteral("GH%1").arg(s.groupNo() + 1); break;
        case Area::Details: label = QStringLiteral("D"); break;
        case Area::GroupFooter: label = QStringLiteral("GF%1").arg(s.groupNo() + 1); break;
        case Area::PageFooter: label = QStringLiteral("PF"); break;
        case Area::ReportFooter: label = QStringLiteral("RF"); break;
        }
        // A second section of the same area gets a letter: sectionNo 1 gives 'b', as in "Db";
        // sectionNo 0 gets none.
        if (s.sectionNo() > 0)
            label += QChar(u'a' + s.sectionNo());
        QStringList values;
        for (const PrintedValue &v : section.values)
            values << v.text;
        lines << label + QLatin1Char(':') + values.join(QLatin1Char('|'));
        return true;
    }
    bool finish(QString *) override
    {
        // Stays false when a run fails or is cancelled, and the tests check that.
        finished = true;
        return true;
    }

    QStringList lines;
    bool finished = false;

private:
    const ReportDefinition *m_report = nullptr;
};

ReportObject textObject(const QString &text)
{
    ReportObject o;
    o.kind = ReportObject::Kind::Text;
    o.text = text;
    return o;
}

// Field and summary objects always name the table Orders, the only table of ordersReport().
ReportObject fieldObject(const QString &field, const QString &format = {})
{
    ReportObject o;
    o.kind = ReportObject::Kind::Field;
    o.table = QStringLiteral("Orders");
    o.field = field;
    o.format = format;
    return o;
}

ReportObject formulaObject(const QString &name, const QString &format = {})
{
    ReportObject o;
    o.kind = ReportObject::Kind::Formula;
    o.formula = name;
    o.format = format;
    return o;
}

// The tests pass group 0 or 1 for a group level and -1 for the report's own total.
ReportObject summaryObject(SummaryFunction function, const QString &field, int group, const QString &format = {})
{
    ReportObject o;
    o.kind = ReportObject::Kind::Summary;
    o.function = function;
    o.table = QStringLiteral("Orders");
    o.field = field;
    o.group = group;
    o.format = format;
    return o;
}

ReportSection section(Area area, QList<ReportObject> objects, int groupNo = 0, int sectionNo = 0)
{
    ReportSection s;
    // sectionCode takes the section number before the group number, the reverse of this helper's
    // parameters.
    s.code = sectionCode(area, sectionNo, groupNo);
    s.objects = std::move(objects);
    return s;
}

ReportGroup group(const QString &field, int condition = 0, SortDirection direction = SortDirection::Ascending)
{
    ReportGroup g;
    g.field = field;
    g.condition = condition;
    g.direction = direction;
    return g;
}

//! id, region, date, amount, paid, stamp.
const QList<QList<QVariant>> &orders()
{
    // Column order follows ordersReport(): OrderId, Region, OrderDate, Amount, Paid. Record 5 has
    // a null Amount. The sums are East 80 (records 1, 3, 4), North 60 (record 6), West 40 (records
    // 2, 7) and 180 in all.
    static const QList<QList<QVariant>> rows = {
        {1, "East", QDate(2024, 1, 5), 10.0, true},
        {2, "West", QDate(2024, 1, 10), 20.0, false},
        {3, "East", QDate(2024, 2, 1), 30.0, false},
        {4, "East", QDate(2024, 1, 20), 40.0, true},
        {5, "West", QDate(2024, 2, 15), QVariant(), true},
        {6, "North", QDate(2024, 3, 1), 60.0, false},
        {7, "West", QDate(2024, 2, 16), 20.0, false},
    };
    return rows;
}

ReportDefinition ordersReport()
{
    ReportDefinition r;
    r.title = QStringLiteral("Orders");
    ReportTable t;
    t.name = QStringLiteral("Orders");
    t.fields = {{QStringLiteral("OrderId"), FieldType::Number, {}},
                {QStringLiteral("Region"), FieldType::String, {}},
                {QStringLiteral("OrderDate"), FieldType::Date, {}},
                {QStringLiteral("Amount"), FieldType::Number, {}},
                {QStringLiteral("Paid"), FieldType::Boolean, {}}};
    r.tables = {t};
    return r;
}

struct Outcome
{
    RunResult result;
    QStringList lines;
    JobInfo info;
    JobStatus status = JobStatus::None;
    bool finished = false;
};

// onRow receives the row index and the job, so a test can act on the job while rows are read.
// ordered marks the rows as already in group order.
Outcome runOver(const ReportDefinition &report, const QList<QList<QVariant>> &rows = orders(),
                std::function<void(qsizetype, PrintJob &)> onRow = {}, bool ordered = false)
{
    PrintJob job(report);
    RecordingSink sink;
    Outcome out;
    // runReport calls this with the compiled program once it knows which fields are needed; the
    // SourceRequest is not used here.
    out.result = runReport(job, sink, [&](const FormulaProgram &program, const SourceRequest &) {
        RunSource s;
        auto source = std::make_unique<MemorySource>(job.report().tables.first(), rows, program);
        if (onRow)
            source->onRow = [&job, onRow](qsizetype row) { onRow(row, job); };
        s.source = std::move(source);
        s.ordered = ordered;
        return s;
    });
    out.lines = sink.lines;
    out.info = job.info();
    out.status = job.status();
    out.finished = sink.finished;
    return out;
}

QList<QList<QVariant>> datedRows(const QList<QDate> &dates)
{
    QList<QList<QVariant>> rows;
    // Ids start at 1. Every row is East with amount 1 and unpaid, so only the dates decide the
    // groups.
    int id = 0;
    for (const QDate &d : dates)
        rows.append({++id, "East", d, 1.0, false});
    return rows;
}

} // namespace

TEST(ReportRunner, DateGroupsFollowTheirCondition)
{
    // 1 January 2024 is a Monday, so 6 January is a Saturday, and 7 and 14 January are Sundays.
    const QList<QDate> dates = {QDate(2024, 1, 6),  QDate(2024, 1, 7), QDate(2024, 1, 14),
                                QDate(2024, 1, 15), QDate(2024, 1, 16), QDate(2024, 2, 20),
                                QDate(2024, 4, 1),  QDate(2024, 7, 1),  QDate(2025, 1, 1)};
    const struct
    {
        int condition;
        // The printed date is the Minimum of the group's dates, that is its earliest record, not
        // the start of its period. Under monthly, January prints 2024-01-06, not 2024-01-01.
        QStringList groups; // first day of the group's records | count
    } cases[] = {
        {0, {"2024-01-06|1", "2024-01-07|1", "2024-01-14|1", "2024-01-15|1", "2024-01-16|1", "2024-02-20|1",
             "2024-04-01|1", "2024-07-01|1", "2025-01-01|1"}},
        // Weeks from Sunday: Saturday 6 January closes the week of 31 December.
        {1, {"2024-01-06|1", "2024-01-07|1", "2024-01-14|3", "2024-02-20|1", "2024-04-01|1", "2024-07-01|1",
             "2025-01-01|1"}},
        // Two weeks: 7 January to 20 January 2024 is one period.
        {2, {"2024-01-06|1", "2024-01-07|4", "2024-02-20|1", "2024-04-01|1", "2024-07-01|1", "2025-01-01|1"}},
        {3, {"2024-01-06|4", "2024-01-16|1", "2024-02-20|1", "2024-04-01|1", "2024-07-01|1", "2025-01-01|1"}},
        {4, {"2024-01-06|5", "2024-02-20|1", "2024-04-01|1", "2024-07-01|1", "2025-01-01|1"}},
        {5, {"2024-01-06|6", "2024-04-01|1", "2024-07-01|1", "2025-01-01|1"}},
        {6, {"2024-01-06|7", "2024-07-01|1", "2025-01-01|1"}},
        {7, {"2024-01-06|8", "2025-01-01|1"}},
    };
    // Given in reverse: the run sorts them.
    QList<QDate> reversed(dates.rbegin(), dates.rend());
    for (const auto &c : cases) {
        ReportDefinition r = ordersReport();
        r.groups = {group(QStringLiteral("{Orders.OrderDate}"), c.condition)};
        // With no format, the minimum date prints in ISO form, as the expected lines show. Count
        // uses "0" so it prints as a whole number.
        r.sections = {section(Area::GroupFooter, {summaryObject(SummaryFunction::Minimum, "OrderDate", 0),
                                                  summaryObject(SummaryFunction::Count, "OrderId", 0, "0")})};
        const Outcome out = runOver(r, datedRows(reversed));
        ASSERT_EQ(out.result.status, JobStatus::Completed) << c.condition << out.result.errorText.toStdString();
        QStringList expected;
        for (const QString &g : c.groups)
            expected << QStringLiteral("GF1:") + g;
        EXPECT_EQ(out.lines, expected) << "condition " << c.condition;
    }
}

TEST(ReportRunner, DateTimeGroupsByTheirDateAndGroupNameGivesThePeriod)
{
    ReportDefinition r = ordersReport();
    // OrderDate becomes a DateTime, grouped monthly in descending order.
    r.tables[0].fields[2].type = FieldType::DateTime;
    // GroupName with "Monthly" gives the period's first day, so 2024-01-31 23:59 is in January and
    // the header shows 2024-01-01.
    r.formulas = {{QStringLiteral("Month"), QStringLiteral("GroupName ({Orders.OrderDate}, \"Monthly\")")}};
    r.groups = {group(QStringLiteral("{Orders.OrderDate}"), 4, SortDirection::Descending)};
    r.sections = {section(Area::GroupHeader, {formulaObject("Month")}),
                  section(Area::GroupFooter, {summaryObject(SummaryFunction::Count, "OrderId", 0, "0")})};
    const QList<QList<QVariant>> rows = {{1, "East", QDateTime(QDate(2024, 1, 31), QTime(23, 59)), 1.0, false},
                                         {2, "East", QDateTime(QDate(2024, 2, 1), QTime(0, 0)), 1.0, false},
                                         {3, "East", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), 1.0, false}};
    const Outcome out = runOver(r, rows);
    ASSERT_EQ(out.result.status, JobStatus::Completed) << out.result.errorText.toStdString();
    // Descending puts February (record 2) first; January holds records 1 and 3, so its count is 2.
    EXPECT_EQ(out.lines, QStringList({"GH1:2024-02-01", "GF1:1", "GH1:2024-01-01", "GF1:2"}));
}

TEST(ReportRunner, BooleanGroupsFollowTheirCondition)
{
    // Paid: yes no no yes yes no.
    const QList<bool> paid = {true, false, false, true, true, false};
    QList<QList<QVariant>> rows;
    for (int i = 0; i < int(paid.size()); ++i)
        rows.append({i + 1, "East", QDate(2024, 1, 1), 1.0, paid[i]});
    const struct
    {
        int condition;
        QStringList groups; // first id | count
    } cases[] = {
        {0, {"2|3", "1|3"}},               // by value: no before yes
        {1, {"1|3", "4|3"}},               // a change to yes starts a group
        {2, {"1|1", "2|4", "6|1"}},        // a change to no starts a group
        {3, {"1|1", "2|3", "5|1", "6|1"}}, // every yes ends its group
        {4, {"1|2", "3|1", "4|3"}},        // every no ends its group
        {5, {"1|3", "4|1", "5|2"}},        // a yes starts a group
        {6, {"1|1", "2|1", "3|3", "6|1"}}, // a no starts a group
    };
    // A worked case for condition 3 with paid yes no no yes yes no: record 1 is yes and closes
    // {1}; 2, 3 and 4 run until the yes on 4 gives {2,3,4}; 5 is yes, {5}; 6 is left as {6}.
    for (const auto &c : cases) {
        ReportDefinition r = ordersReport();
        r.groups = {group(QStringLiteral("{Orders.Paid}"), c.condition)};
        r.sections = {section(Area::GroupFooter, {summaryObject(SummaryFunction::Minimum, "OrderId", 0, "0"),
                                                  summaryObject(SummaryFunction::Count, "OrderId", 0, "0")})};
        const Outcome out = runOver(r, rows);
        ASSERT_EQ(out.result.status, JobStatus::Completed) << out.result.errorText.toStdString();
        QStringList expected;
        for (const QString &g : c.groups)
            expected << QStringLiteral("GF1:") + g;
        EXPECT_EQ(out.lines, expected) << "condition " << c.condition;
    }
}

TEST(ReportRunner, TwoLevelsPrintHeadersDetailsAndFootersInOrder)
{
    ReportDefinition r = ordersReport();
    // Region first, then month of OrderDate (condition 4) inside each region.
    r.groups = {group(QStringLiteral("{Orders.Region}")), group(QStringLiteral("{Orders.OrderDate}"), 4)};
    // A region's sum over the report's sum, times 100: East is 80 / 180 * 100 = 44.4 with format
    // "0.0".
    r.formulas = {{QStringLiteral("Share"),
                   QStringLiteral("Sum ({Orders.Amount}, {Orders.Region}) / Sum ({Orders.Amount}) * 100")}};
    // The report header shows the first record's OrderId, 1.
    r.sections = {section(Area::ReportHeader, {textObject("Orders"), fieldObject("OrderId", "0")}),
                  section(Area::GroupHeader, {fieldObject("Region")}, 0),
                  section(Area::Details, {fieldObject("OrderId", "0")}),
                  section(Area::GroupFooter, {fieldObject("OrderDate", "MMMM yyyy"), summaryObject(SummaryFunction::Sum, "Amount", 1)}, 1),
                  section(Area::GroupFooter, {summaryObject(SummaryFunction::Sum, "Amount", 0), formulaObject("Share", "0.0")}, 0),
                  section(Area::ReportFooter, {summaryObject(SummaryFunction::Sum, "Amount", -1, "#,##0.00")})};
    const Outcome out = runOver(r);
    ASSERT_EQ(out.result.status, JobStatus::Completed) << out.result.errorText.toStdString();
    // Regions sort ascending, months inside them, and details keep read order within a month: East
    // January holds 1 and 4, February holds 3. Sums with no format print with two decimals.
    EXPECT_EQ(out.lines, QStringList({"RH:Orders|1",
                                      "GH1:East",    "D:1", "D:4", "GF2:January 2024|50.00", "D:3", "GF2:February 2024|30.00", "GF1:80.00|44.4",
                                      "GH1:North",   "D:6", "GF2:March 2024|60.00", "GF1:60.00|33.3",
                                      "GH1:West",    "D:2", "GF2:January 2024|20.00", "D:5", "D:7", "GF2:February 2024|20.00", "GF1:40.00|22.2",
                                      "RF:180.00"}));
    EXPECT_TRUE(out.finished);
    // All 7 records are read, selected and printed, since there is no selection formula.
    EXPECT_EQ(out.info.recordsRead, 7);
    EXPECT_EQ(out.info.recordsSelected, 7);
    EXPECT_EQ(out.info.recordsPrinted, 7);
}

TEST(ReportRunner, TheTenSummariesPerGroupAndForTheReport)
{
    ReportDefinition r = ordersReport();
    r.groups = {group(QStringLiteral("{Orders.Region}"))};
    QList<ReportObject> perGroup, perReport;
    // Walks the SummaryFunction values from Sum through PopulationStdDev, so the expected columns
    // follow that enum's order.
    for (int f = int(SummaryFunction::Sum); f <= int(SummaryFunction::PopulationStdDev); ++f) {
        perGroup << summaryObject(SummaryFunction(f), "Amount", 0, "0.0000");
        perReport << summaryObject(SummaryFunction(f), "Amount", -1, "0.0000");
    }
    r.sections = {section(Area::GroupFooter, perGroup), section(Area::ReportFooter, perReport)};
    const Outcome out = runOver(r);
    ASSERT_EQ(out.result.status, JobStatus::Completed) << out.result.errorText.toStdString();
    // Amounts: East 10 30 40; North 60; West 20, null, 20 (the null is not counted).
    // Sum Count DistinctCount Average Minimum Maximum Variance PopulationVariance StdDev PopulationStdDev
    EXPECT_EQ(out.lines,
              QStringList({"GF1:80.0000|3.0000|3.0000|26.6667|10.0000|40.0000|233.3333|155.5556|15.2753|12.4722",
                           "GF1:60.0000|1.0000|1.0000|60.0000|60.0000|60.0000|0.0000|0.0000|0.0000|0.0000",
                           "GF1:40.0000|2.0000|1.0000|20.0000|20.0000|20.0000|0.0000|0.0000|0.0000|0.0000",
                           "RF:180.0000|6.0000|5.0000|30.0000|10.0000|60.0000|320.0000|266.6667|17.8885|16.3299"}));
}

TEST(ReportRunner, VarianceKeepsItsPrecisionOverLargeValues)
{
    ReportDefinition r = ordersReport();
    r.sections = {section(Area::ReportFooter, {summaryObject(SummaryFunction::Variance, "Amount", -1, "0.000000")})};
    QList<QList<QVariant>> rows;
    for (int i = 0; i < 1000; ++i)
        rows.append({i, "East", QDate(2024, 1, 1), 1e9 + (i % 2 ? 1.0 : -1.0), false});
    const Outcome out = runOver(r, rows);
    ASSERT_EQ(out.result.status, JobStatus::Completed);
    // Deviations of ±1 around 1e9: 1000 / 999.
    EXPECT_EQ(out.lines, QStringList({"RF:1.001001"}));
}

TEST(ReportRunner, GroupSelectionTopNAndGroupSort)
{
    // The region sums the cases order by: East 80, North 60, West 40.
    const QString sum = QStringLiteral("Sum ({Orders.Amount}, {Orders.Region})");
    // printed counts the records printed in kept groups. East has 3 records, North 1 and West 3,
    // so dropping West leaves 4. In "top 1 of the selected", the selection keeps North and West,
    // North is the top 1, and West goes to Others: 1 + 3 = 4.
    const struct
    {
        const char *name;
        ReportGroup::Order order;
        int n;
        bool discardOthers;
        SortDirection direction;
        QString groupSelection;
        bool groupSortField;
        QStringList footers;
        int printed;
    } cases[] = {
        {"group selection", ReportGroup::Order::None, 0, false, SortDirection::Ascending, sum + " > 50", false,
         {"East|80.00", "North|60.00"}, 4},
        {"top 2 with others", ReportGroup::Order::TopN, 2, false, SortDirection::Ascending, {}, false,
         {"East|80.00", "North|60.00", "Others|40.00"}, 7},
        {"top 2 without others", ReportGroup::Order::TopN, 2, true, SortDirection::Ascending, {}, false,
         {"East|80.00", "North|60.00"}, 4},
        {"bottom 1 with others", ReportGroup::Order::BottomN, 1, false, SortDirection::Ascending, {}, false,
         {"West|40.00", "Others|140.00"}, 7},
        {"bottom 2 without others", ReportGroup::Order::BottomN, 2, true, SortDirection::Ascending, {}, false,
         {"West|40.00", "North|60.00"}, 4},
        {"top 1 of the selected", ReportGroup::Order::TopN, 1, false, SortDirection::Ascending, sum + " < 70", false,
         {"North|60.00", "Others|40.00"}, 4},
        {"sorted descending", ReportGroup::Order::Sort, 0, false, SortDirection::Descending, {}, false,
         {"East|80.00", "North|60.00", "West|40.00"}, 7},
        {"sorted ascending", ReportGroup::Order::Sort, 0, false, SortDirection::Ascending, {}, false,
         {"West|40.00", "North|60.00", "East|80.00"}, 7},
        {"group sort field", ReportGroup::Order::None, 0, false, SortDirection::Descending, {}, true,
         {"East|80.00", "North|60.00", "West|40.00"}, 7},
    };
    for (const auto &c : cases) {
        ReportDefinition r = ordersReport();
        ReportGroup g = group(QStringLiteral("{Orders.Region}"), 0, c.direction);
        g.order = c.order;
        // Only an ordering other than None reads orderBy, so it is left empty there.
        g.orderBy = c.order == ReportGroup::Order::None ? QString() : sum;
        g.topN = c.n;
        g.discardOthers = c.discardOthers;
        // The group's own direction is ascending, but the expected footers follow the group sort
        // field's descending sums.
        if (c.groupSortField) {
            g.direction = SortDirection::Ascending;
            r.groupSortFields = {SortField{sum, SortDirection::Descending}};
        }
        r.groups = {g};
        r.groupSelection = c.groupSelection;
        // The group of the remaining records prints "Others" through GroupName.
        r.formulas = {{QStringLiteral("Name"), QStringLiteral("GroupName ({Orders.Region})")}};
        // The empty details section still prints once per record, which is what recordsPrinted
        // counts; its "D:" lines are dropped by the filter below.
        r.sections = {section(Area::Details, {}),
                      section(Area::GroupFooter, {formulaObject("Name"), summaryObject(SummaryFunction::Sum, "Amount", 0)})};
        const Outcome out = runOver(r);
        ASSERT_EQ(out.result.status, JobStatus::Completed) << c.name << ": " << out.result.errorText.toStdString();
        QStringList footers;
        for (const QString &line : out.lines)
            if (line.startsWith(QLatin1String("GF1:")))
                footers << line.mid(4);
        EXPECT_EQ(footers, c.footers) << c.name;
        EXPECT_EQ(out.info.recordsPrinted, c.printed) << c.name;
    }
}

TEST(ReportRunner, DetailSortPutsNullsFirstAndKeepsEqualRecordsInOrder)
{
    const struct
    {
        SortDirection direction;
        QStringList ids;
    } cases[] = {
        {SortDirection::Ascending, {"D:5", "D:1", "D:2", "D:7", "D:3", "D:4", "D:6"}},
        {SortDirection::Descending, {"D:6", "D:4", "D:3", "D:2", "D:7", "D:1", "D:5"}},
    };
    for (const auto &c : cases) {
        ReportDefinition r = ordersReport();
        r.sortFields = {SortField{QStringLiteral("{Orders.Amount}"), c.direction}};
        r.sections = {section(Area::Details, {fieldObject("OrderId", "0")})};
        const Outcome out = runOver(r);
        ASSERT_EQ(out.result.status, JobStatus::Completed);
        EXPECT_EQ(out.lines, c.ids) << int(c.direction);
    }
    // Texts by their code units: upper case before lower case.
    ReportDefinition r = ordersReport();
    r.sortFields = {SortField{QStringLiteral("{Orders.Region}"), SortDirection::Ascending}};
    r.sections = {section(Area::Details, {fieldObject("Region")})};
    // By UTF-16 code unit, 'E' (0x45) < 'W' (0x57) < 'e' (0x65).
    const Outcome out = runOver(r, {{1, "east", QDate(), 1.0, false}, {2, "West", QDate(), 1.0, false}, {3, "East", QDate(), 1.0, false}});
    EXPECT_EQ(out.lines, QStringList({"D:East", "D:West", "D:east"}));
}

TEST(ReportRunner, FormulasAreEvaluatedOncePerRecordAtTheirTime)
{
    ReportDefinition r = ordersReport();
    // Printed counts at print time and Read at read time. Both copies of Printed in one section,
    // and the second details section "Db", show the same value, so the formula runs once per
    // record.
    r.formulas = {{QStringLiteral("Printed"), QStringLiteral("WhilePrintingRecords; Global NumberVar p; p := p + 1; p")},
                  {QStringLiteral("Read"), QStringLiteral("WhileReadingRecords; Global NumberVar n; n := n + 1; n")}};
    r.recordSelection = QStringLiteral("{Orders.Region} <> \"North\"");
    // Printing goes by descending id (7, 5, 4, 3, 2, 1), so Printed rises as Read falls.
    r.sortFields = {SortField{QStringLiteral("{Orders.OrderId}"), SortDirection::Descending}};
    r.sections = {section(Area::Details, {fieldObject("OrderId", "0"), formulaObject("Printed", "0"),
                                          formulaObject("Printed", "0"), formulaObject("Read", "0")}),
                  section(Area::Details, {formulaObject("Printed", "0")}, 0, 1)};
    const Outcome out = runOver(r);
    ASSERT_EQ(out.result.status, JobStatus::Completed) << out.result.errorText.toStdString();
    // Read in order 1..7 without 6; printed from 7 down.
    EXPECT_EQ(out.lines, QStringList({"D:7|1|1|6", "Db:1", "D:5|2|2|5", "Db:2", "D:4|3|3|4", "Db:3", "D:3|4|4|3",
                                      "Db:4", "D:2|5|5|2", "Db:5", "D:1|6|6|1", "Db:6"}));
    EXPECT_EQ(out.info.recordsRead, 7);
    // North's record 6 is read but not selected, leaving 6.
    EXPECT_EQ(out.info.recordsSelected, 6);
}

TEST(ReportRunner, ACancelEndsTheRunCancelled)
{
    ReportDefinition r = ordersReport();
    r.sections = {section(Area::Details, {fieldObject("OrderId", "0")})};
    QList<QList<QVariant>> rows;
    // 5000 rows keep the cancel at row 1000 far from the end of the data.
    for (int i = 0; i < 5000; ++i)
        rows.append({i, "East", QDate(2024, 1, 1), 1.0, false});
    const Outcome out = runOver(r, rows, [](qsizetype row, PrintJob &job) {
        // The cancel comes from inside the source's next(), on the run's own thread.
        if (row == 1000)
            job.cancel();
    });
    EXPECT_EQ(out.result.status, JobStatus::Cancelled);
    EXPECT_EQ(out.status, JobStatus::Cancelled);
    EXPECT_FALSE(out.finished);
    // The test expects nothing printed and no finish call on the sink once the run is cancelled.
    EXPECT_TRUE(out.lines.isEmpty());
    // The bounds leave room for a few rows to be read after the cancel before the run notices it.
    EXPECT_GE(out.info.recordsRead, 1000);
    EXPECT_LT(out.info.recordsRead, 5000);
}

TEST(ReportRunner, AJobTheEngineStartedRunsToItsEndAndACancelledOneNot)
{
    // The engine starts a job before its worker runs it; one cancelled first is not run.
    ReportDefinition r = ordersReport();
    r.sections = {section(Area::Details, {fieldObject("OrderId", "0")})};
    for (const bool cancelled : {false, true}) {
        PrintJob job(r);
        // runReport is handed a job that is already started, as the engine hands it to a worker.
        ASSERT_TRUE(job.start());
        if (cancelled)
            job.cancel();
        RecordingSink sink;
        const RunResult result = runReport(job, sink, [&](const FormulaProgram &program, const SourceRequest &) {
            RunSource s;
            s.source = std::make_unique<MemorySource>(job.report().tables.first(), orders(), program);
            return s;
        });
        EXPECT_EQ(result.status, cancelled ? JobStatus::Cancelled : JobStatus::Completed) << cancelled;
        EXPECT_EQ(job.status(), result.status) << cancelled;
        EXPECT_EQ(sink.finished, !cancelled);
        // An uncancelled run prints one detail line per order row, 7 in all.
        EXPECT_EQ(sink.lines.size(), cancelled ? 0 : orders().size()) << cancelled;
    }
}

TEST(ReportRunner, FailuresEndTheJobNamingWhatFailed)
{
    const struct
    {
        const char *name;
        std::function<void(ReportDefinition &)> change;
        int code;
        QStringList mentions;
    } cases[] = {
        {"division by zero",
         [](ReportDefinition &r) {
             // Record 3 makes the divisor 0.
             r.formulas = {{QStringLiteral("Ratio"), QStringLiteral("{Orders.Amount} / ({Orders.OrderId} - 3)")}};
             r.sections = {section(Area::Details, {formulaObject("Ratio")})};
         },
         FormulaRuntimeError, {"@Ratio", "Division by zero"}},
        {"division by zero in the record selection",
         [](ReportDefinition &r) { r.recordSelection = QStringLiteral("1 / ({Orders.OrderId} - 2) > 0"); },
         FormulaRuntimeError, {"record selection", "Division by zero"}},
        {"syntax error",
         [](ReportDefinition &r) {
             r.formulas = {{QStringLiteral("Broken"), QStringLiteral("1 + (2")}};
             r.sections = {section(Area::Details, {formulaObject("Broken")})};
         },
         FormulaSyntaxError, {"@Broken"}},
        {"parameter of the wrong type",
         [](ReportDefinition &r) {
             ReportParameter p;
             p.name = QStringLiteral("Minimum");
             p.type = ReportParameter::ValueType::Number;
             // A text that is not a number for a Number parameter fails the run; the message names
             // the parameter and the value.
             p.currentValue = QVariant(QStringLiteral("ten"));
             r.parameters = {p};
             r.recordSelection = QStringLiteral("{Orders.Amount} > {?Minimum}");
         },
         RunValueError, {"?Minimum", "ten"}},
    };
    for (const auto &c : cases) {
        ReportDefinition r = ordersReport();
        // A details section is set before the change so every case has output to print; a case may
        // replace it.
        r.sections = {section(Area::Details, {fieldObject("OrderId", "0")})};
        c.change(r);
        const Outcome out = runOver(r);
        EXPECT_EQ(out.result.status, JobStatus::Failed) << c.name;
        EXPECT_EQ(out.status, JobStatus::Failed) << c.name;
        EXPECT_EQ(out.result.errorCode, c.code) << c.name << ": " << out.result.errorText.toStdString();
        for (const QString &m : c.mentions)
            EXPECT_TRUE(out.result.errorText.contains(m)) << c.name << ": " << out.result.errorText.toStdString();
        // A failed run never calls the sink's finish().
        EXPECT_FALSE(out.finished) << c.name;
    }
}

TEST(ReportRunner, SpecialFieldsAndParameters)
{
    ReportDefinition r = ordersReport();
    ReportParameter p;
    p.name = QStringLiteral("Region");
    p.type = ReportParameter::ValueType::String;
    p.defaultValue = QVariant(QStringLiteral("West"));
    r.parameters = {p};
    // Only West remains: records 2 (January), 5 and 7 (February).
    r.recordSelection = QStringLiteral("{Orders.Region} = {?Region}");
    // Monthly groups number January 1 and February 2.
    r.groups = {group(QStringLiteral("{Orders.OrderDate}"), 4)};
    ReportObject page, record, groupNo, title;
    page.kind = record.kind = groupNo.kind = title.kind = ReportObject::Kind::Special;
    page.special = SpecialField::PageNOfM;
    record.special = SpecialField::RecordNumber;
    groupNo.special = SpecialField::GroupNumber;
    title.special = SpecialField::ReportTitle;
    r.sections = {section(Area::Details, {title, page, groupNo, record, fieldObject("OrderId", "0")})};
    const Outcome out = runOver(r);
    ASSERT_EQ(out.result.status, JobStatus::Completed) << out.result.errorText.toStdString();
    // Columns: title, PageNOfM (empty in these lines), group number, record number counting the
    // printed records, then OrderId.
    EXPECT_EQ(out.lines, QStringList({"D:Orders||1|1|2", "D:Orders||2|2|5", "D:Orders||2|3|7"}));
}

TEST(ReportRunner, RecordsInTheSourcesOrderGiveTheSameReport)
{
    // The same rows sorted as the groups need: a source that gives them in
    // order lets the run go through them group by group.
    QList<QList<QVariant>> sorted = orders();
    // Region then month, the order the two group levels need; stable_sort keeps read order inside
    // a month.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QList<QVariant> &a, const QList<QVariant> &b) {
        if (a[1].toString() != b[1].toString())
            return a[1].toString() < b[1].toString();
        return a[2].toDate().month() < b[2].toDate().month();
    });
    QList<QList<QVariant>> many;
    for (int i = 0; i < 10000; ++i)
        many.append({i, i % 3 ? "East" : "West", QDate(2024, 1, 1).addDays(i / 100), double(i % 7), i % 2 == 0});
    ReportObject record;
    record.kind = ReportObject::Kind::Special;
    record.special = SpecialField::RecordNumber;

    const struct
    {
        const char *name;
        std::function<void(ReportDefinition &)> change;
        QList<QList<QVariant>> rows;
    } cases[] = {
        {"two levels with shares of the report's total",
         [](ReportDefinition &r) {
             r.groups = {group(QStringLiteral("{Orders.Region}")), group(QStringLiteral("{Orders.OrderDate}"), 4)};
             r.formulas = {{QStringLiteral("Share"),
                            QStringLiteral("Sum ({Orders.Amount}, {Orders.Region}) / Sum ({Orders.Amount}) * 100")}};
             r.sections = {section(Area::Details, {fieldObject("OrderId", "0")}),
                           section(Area::GroupFooter, {summaryObject(SummaryFunction::Sum, "Amount", 1)}, 1),
                           section(Area::GroupFooter, {summaryObject(SummaryFunction::Sum, "Amount", 0), formulaObject("Share", "0.0")}, 0),
                           section(Area::ReportFooter, {summaryObject(SummaryFunction::Sum, "Amount", -1)})};
         },
         sorted},
        {"two levels, a group selection and the report's total at the end",
         [](ReportDefinition &r) {
             r.groups = {group(QStringLiteral("{Orders.Region}")), group(QStringLiteral("{Orders.OrderDate}"), 4)};
             r.groupSelection = QStringLiteral("Sum ({Orders.Amount}, {Orders.OrderDate}, \"Monthly\") > 25");
             r.sections = {section(Area::GroupHeader, {fieldObject("Region")}, 0),
                           section(Area::Details, {fieldObject("OrderId", "0")}),
                           section(Area::GroupFooter, {summaryObject(SummaryFunction::Average, "Amount", 1)}, 1),
                           section(Area::ReportFooter, {summaryObject(SummaryFunction::Sum, "Amount", -1),
                                                        fieldObject("OrderId", "0")})};
         },
         sorted},
        {"details over several batches",
         [record](ReportDefinition &r) {
             r.sections = {section(Area::Details, {record, fieldObject("OrderId", "0")}),
                           section(Area::ReportFooter, {summaryObject(SummaryFunction::Count, "OrderId", -1, "0"),
                                                        summaryObject(SummaryFunction::StdDev, "Amount", -1, "0.000000"),
                                                        fieldObject("OrderId", "0")})};
         },
         many},
        {"boolean sequence groups over several batches",
         [](ReportDefinition &r) {
             // Condition 5 starts a group at each yes; paid alternates, so each even i opens a
             // group of two rows, 5000 in all.
             r.groups = {group(QStringLiteral("{Orders.Paid}"), 5)};
             r.sections = {section(Area::GroupFooter, {summaryObject(SummaryFunction::Minimum, "OrderId", 0, "0"),
                                                       summaryObject(SummaryFunction::Sum, "Amount", 0, "0")}),
                           section(Area::ReportFooter, {summaryObject(SummaryFunction::Count, "OrderId", -1, "0")})};
         },
         many},
    };
    for (const auto &c : cases) {
        ReportDefinition r = ordersReport();
        c.change(r);
        // The same definition and rows run once as unordered and once as ordered, and both must
        // print the same lines.
        const Outcome inProcess = runOver(r, c.rows, {}, false);
        const Outcome inOrder = runOver(r, c.rows, {}, true);
        ASSERT_EQ(inProcess.result.status, JobStatus::Completed) << c.name << inProcess.result.errorText.toStdString();
        ASSERT_EQ(inOrder.result.status, JobStatus::Completed) << c.name << inOrder.result.errorText.toStdString();
        // A non-empty check, so two empty outputs cannot pass as equal.
        EXPECT_FALSE(inOrder.lines.isEmpty()) << c.name;
        EXPECT_EQ(inOrder.lines, inProcess.lines) << c.name;
        EXPECT_EQ(inOrder.info.recordsPrinted, inProcess.info.recordsPrinted) << c.name;
    }

    // Without groups or sorting the details go through in batches: the
    // numbering and the report's summaries run on across them.
    ReportDefinition r = ordersReport();
    // The "details over several batches" change, with no groups or sorting.
    cases[2].change(r);
    const Outcome out = runOver(r, many);
    // 10000 detail lines plus the report footer.
    ASSERT_EQ(out.lines.size(), 10001);
    EXPECT_EQ(out.lines[0], QStringLiteral("D:1|0"));
    EXPECT_EQ(out.lines[4096], QStringLiteral("D:4097|4096"));
    EXPECT_EQ(out.lines[9999], QStringLiteral("D:10000|9999"));
    // Amounts 0..6 repeated; 10000 = 7 * 1428 + 4.
    EXPECT_TRUE(out.lines[10000].startsWith(QStringLiteral("RF:10000|"))) << out.lines[10000].toStdString();
    EXPECT_TRUE(out.lines[10000].endsWith(QStringLiteral("|9999"))) << out.lines[10000].toStdString();
}

TEST(ReportRunner, ParametersTakeTheirRangesAndValues)
{
    const auto parameter = [](ReportParameter::ValueType type, std::function<void(ReportParameter &)> set) {
        ReportParameter p;
        p.name = QStringLiteral("P");
        p.type = type;
        set(p);
        return p;
    };
    const struct
    {
        const char *name;
        ReportParameter parameter;
        const char *selection;
        QStringList ids;
    } cases[] = {
        {"number range", parameter(ReportParameter::ValueType::Number, [](ReportParameter &p) {
             p.kind = ReportParameter::ValueKind::Range;
             // 20 to 40 takes both ends: records 2 and 7 (20), 3 (30) and 4 (40).
             p.currentRanges = {ParameterRange{QVariant(20.0), QVariant(40.0)}};
         }), "{Orders.Amount} in {?P}", {"D:2", "D:3", "D:4", "D:7"}},
        {"date range open above", parameter(ReportParameter::ValueType::Date, [](ReportParameter &p) {
             p.kind = ReportParameter::ValueKind::DiscreteAndRange;
             // No upper end: from 15 February on gives 5 (15 February), 7 (16 February) and 6 (1
             // March); record 3 on 1 February falls outside.
             p.currentRanges = {ParameterRange{QVariant(QDate(2024, 2, 15)), std::nullopt}};
         }), "{Orders.OrderDate} in {?P}", {"D:5", "D:6", "D:7"}},
        {"several values", parameter(ReportParameter::ValueType::String, [](ReportParameter &p) {
             p.allowsMultiple = true;
             // Several values: North (record 6) and West (records 2, 5, 7).
             p.currentValues = {QVariant(QStringLiteral("North")), QVariant(QStringLiteral("West"))};
         }), "{Orders.Region} in {?P}", {"D:2", "D:5", "D:6", "D:7"}},
        {"current value before the default", parameter(ReportParameter::ValueType::String, [](ReportParameter &p) {
             // A current value wins over the default, so only North's record 6 is selected.
             p.currentValue = QVariant(QStringLiteral("North"));
             p.defaultValue = QVariant(QStringLiteral("East"));
         }), "{Orders.Region} = {?P}", {"D:6"}},
        {"the default", parameter(ReportParameter::ValueType::String, [](ReportParameter &p) {
             // With no current value the default is used: East, records 1, 3 and 4.
             p.defaultValue = QVariant(QStringLiteral("East"));
         }), "{Orders.Region} = {?P}", {"D:1", "D:3", "D:4"}},
    };
    for (const auto &c : cases) {
        ReportDefinition r = ordersReport();
        r.parameters = {c.parameter};
        r.recordSelection = QString::fromUtf8(c.selection);
        r.sections = {section(Area::Details, {fieldObject("OrderId", "0")})};
        const Outcome out = runOver(r);
        ASSERT_EQ(out.result.status, JobStatus::Completed) << c.name << ": " << out.result.errorText.toStdString();
        EXPECT_EQ(out.lines, c.ids) << c.name;
    }
}
