// Reports that print only summaries, run once grouping in the database and
// once in the run's own process over the same database, for the SQLite and
// the PostgreSQL tests: every printed section, the counters and the status
// must be the same, and the database must have grouped where it can.
#pragma once

#include "printengine/job/printedsection.h"
#include "printengine/job/printjob.h"
#include "printengine/job/reportrunner.h"

#include <QDate>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace qv::pe::summarycases {

//! The orders both databases hold: regions (a null, texts that differ only in
//! case and by an accent), dates over 14 months (nulls; on SQLite some with a
//! time of day), two-decimal amounts whose sums a plain double sum gets
//! wrong in the last digits, quantities, and paid flags with nulls.
struct OrderRow
{
    // One-based record key, taken as the loop index plus one, so the rows carry ids 1 to 90.
    int id;
    QString region; //!< null when isNull()
    QDate date;     //!< null when invalid
    // Set for every seventh row (i % 7 == 3), for example i = 3, 10 and 17; the date itself stays
    // a plain QDate either way.
    bool timeOfDay;
    QString amount; //!< SQL literal or NULL
    // SQL literal: a whole number from 0 to 8, or NULL.
    QString qty;
    // 1 or 0 for paid or unpaid; -1 is checked before 1, so i = 15 gives -1 even though it is also
    // a multiple of 3.
    int paid;       //!< -1 null
};

// Builds the same 90 rows on every call from modular arithmetic on the row index alone, so the
// SQLite and PostgreSQL tables hold identical data.
inline std::vector<OrderRow> orderRows()
{
    // Cycled by i % 6, so every sixth row (i % 6 == 4) gets a null QString region.
    static const char *const regions[] = {"East", "West", "Nörth", "north", nullptr, "Zeta"};
    std::vector<OrderRow> rows;
    for (int i = 0; i < 90; ++i) {
        OrderRow r;
        r.id = i + 1;
        r.region = regions[i % 6] ? QString::fromUtf8(regions[i % 6]) : QString();
        // Rows with i % 13 == 5 (i = 5, 18, 31, 44, 57, 70, 83) have no date. The rest fall within
        // 0 to 429 days of 2023-11-20, which spans about 14 months; i = 1 gives 37 days, that is
        // 2023-12-27.
        r.date = i % 13 == 5 ? QDate() : QDate(2023, 11, 20).addDays((i * 37) % 430);
        r.timeOfDay = i % 7 == 3;
        // Gives a cent count from -5000 to 44999; i = 0 gives -5000 and i = 1 gives 7919 - 5000 =
        // 2919.
        const int cents = (i * 7919) % 50000 - 5000;
        // The sign is written separately and the magnitude is split with std::abs, because -5 /
        // 100 is 0 in C++ and would lose the sign. Thus -5 prints as "-0.05", 2919 as "29.19" and
        // -5000 as "-50.00". Every eleventh row (i % 11 == 4) is NULL instead.
        r.amount = i % 11 == 4 ? QStringLiteral("NULL")
                               : QStringLiteral("%1%2.%3")
                                     .arg(cents < 0 ? "-" : "")
                                     .arg(std::abs(cents) / 100)
                                     .arg(std::abs(cents) % 100, 2, 10, QLatin1Char('0'));
        // NULL when i % 17 == 8, otherwise i % 9 written as a decimal integer.
        r.qty = i % 17 == 8 ? QStringLiteral("NULL") : QString::number(i % 9);
        // Example: i = 0 and i = 5 give -1, i = 3 gives 1 and i = 1 gives 0.
        r.paid = i % 5 == 0 ? -1 : (i % 3 == 0 ? 1 : 0);
        rows.push_back(r);
    }
    return rows;
}

// Starts every report object: only the kind is set, and the other members keep their defaults.
inline ReportObject object(ReportObject::Kind kind)
{
    ReportObject o;
    o.kind = kind;
    return o;
}

inline ReportObject text(const QString &t)
{
    ReportObject o = object(ReportObject::Kind::Text);
    o.text = t;
    return o;
}

// Fields always come from the Orders table, and an empty format is passed through unchanged.
inline ReportObject field(const QString &f, const QString &format = {})
{
    ReportObject o = object(ReportObject::Kind::Field);
    o.table = QStringLiteral("Orders");
    o.field = f;
    o.format = format;
    return o;
}

inline ReportObject formula(const QString &name, const QString &format = {})
{
    ReportObject o = object(ReportObject::Kind::Formula);
    o.formula = name;
    o.format = format;
    return o;
}

// The group argument picks what the summary totals over: the footer helpers pass the group's
// level, and the report footer passes -1.
inline ReportObject summary(SummaryFunction function, const QString &f, int group, const QString &format = {})
{
    ReportObject o = object(ReportObject::Kind::Summary);
    o.function = function;
    o.table = QStringLiteral("Orders");
    o.field = f;
    o.group = group;
    o.format = format;
    return o;
}

inline ReportObject special(SpecialField s)
{
    ReportObject o = object(ReportObject::Kind::Special);
    o.special = s;
    return o;
}

// The section code comes from sectionCode with the area and group number, and the name "S" plus
// that code is derived from it. Details and other sections without a group number use group 0.
inline ReportSection section(Area area, QList<ReportObject> objects, int groupNo = 0, bool visible = true)
{
    ReportSection s;
    s.code = sectionCode(area, 0, groupNo);
    s.name = QStringLiteral("S%1").arg(s.code);
    s.visible = visible;
    s.objects = std::move(objects);
    return s;
}

// Condition 0 with ascending order is the default. The cases pass 1 to 7 for coarser date buckets,
// and 1 for the yes/no group on Paid.
inline ReportGroup group(const QString &f, int condition = 0, SortDirection direction = SortDirection::Ascending)
{
    ReportGroup g;
    g.field = f;
    g.condition = condition;
    g.direction = direction;
    return g;
}

//! The summaries a group footer of group \a g prints (amount in currency
//! ten-thousandths, sums over an integer column, counts, extremes).
inline QList<ReportObject> footerSummaries(int g)
{
    // Each call builds eight new summary objects bound to group g, so the footer of every level
    // prints the same columns.
    return {summary(SummaryFunction::Sum, QStringLiteral("Amount"), g, QStringLiteral("#,##0.0000")),
            summary(SummaryFunction::Average, QStringLiteral("Amount"), g, QStringLiteral("0.000000")),
            summary(SummaryFunction::Count, QStringLiteral("OrderId"), g),
            summary(SummaryFunction::Sum, QStringLiteral("Qty"), g),
            summary(SummaryFunction::Average, QStringLiteral("Qty"), g, QStringLiteral("0.0000000000")),
            summary(SummaryFunction::Minimum, QStringLiteral("Amount"), g),
            summary(SummaryFunction::Maximum, QStringLiteral("OrderDate"), g, QStringLiteral("yyyy-MM-dd")),
            summary(SummaryFunction::Minimum, QStringLiteral("Region"), g)};
}

//! A report case: how it changes the base report, and whether the database
//! should group it (else a part of the reason the run gives).
struct Case
{
    // Passed to SCOPED_TRACE, so a failing expectation names its case.
    const char *name;
    // Applied to a freshly built base report for every case, so one case's edits never reach
    // another.
    std::function<void(ReportDefinition &)> change;
    // Matched as a substring of the reason the database run reports, not as the whole text.
    const char *inProcessBecause; //!< nullptr: grouped in the database
};

//! The base report: grouped by region, summaries in the group footer and
//! the report footer, the details hidden.
inline ReportDefinition baseReport(const ReportTable &orders)
{
    // The order of sections matters to the helpers and cases: 0 report header, 1 page header, 2
    // group header, 3 hidden details, 4 group footer of group 0, 5 report footer. Sections that
    // addGroup adds come after the report footer.
    ReportDefinition r;
    r.title = QStringLiteral("Summaries");
    r.tables = {orders};
    r.groups = {group(QStringLiteral("{Orders.Region}"))};
    r.sections = {section(Area::ReportHeader, {text(QStringLiteral("Orders")), special(SpecialField::ReportTitle)}),
                  section(Area::PageHeader, {special(SpecialField::PageNumber)}),
                  section(Area::GroupHeader, {field(QStringLiteral("Region"))}, 0),
                  section(Area::Details, {field(QStringLiteral("OrderId")), field(QStringLiteral("Amount"))}, 0, false),
                  section(Area::GroupFooter, footerSummaries(0) + QList<ReportObject>{field(QStringLiteral("Region"))}, 0),
                  section(Area::ReportFooter,
                          {summary(SummaryFunction::Sum, QStringLiteral("Amount"), -1, QStringLiteral("#,##0.0000")),
                           summary(SummaryFunction::Count, QStringLiteral("OrderId"), -1),
                           summary(SummaryFunction::Maximum, QStringLiteral("Amount"), -1),
                           special(SpecialField::RecordNumber), special(SpecialField::GroupNumber)})};
    return r;
}

//! Makes \a g the outer group: its header and footer show the group's field
//! where the group's value is that field's, else the header a count.
inline void setFirstGroup(ReportDefinition &r, const ReportGroup &g, const QString &fieldName, bool showField)
{
    // Expects the base layout: index 2 is the outer header and the last object of index 4 is the
    // Region field that baseReport appended.
    r.groups[0] = g;
    // Drops the footer's Region field. It is put back only as the new group's own field when
    // showField is set.
    r.sections[4].objects.removeLast();
    if (showField) {
        r.sections[2].objects = {field(fieldName)};
        r.sections[4].objects.append(field(fieldName));
    } else {
        // Date groups show a per-group count in the header instead of a field.
        r.sections[2].objects = {summary(SummaryFunction::Count, QStringLiteral("OrderId"), 0)};
    }
}

inline void addGroup(ReportDefinition &r, const ReportGroup &g)
{
    // The new group's level is the number of groups before it, so the first one added to the base
    // report is level 1.
    const int level = int(r.groups.size());
    r.groups.append(g);
    // Appended after the report footer, so r.sections.last() is this group's footer from now on.
    r.sections.append(section(Area::GroupHeader, {summary(SummaryFunction::Count, QStringLiteral("OrderId"), level)}, level));
    r.sections.append(section(Area::GroupFooter, footerSummaries(level), level));
}

inline const std::vector<Case> &cases()
{
    // Built once on the first call and shared by every later call.
    static const std::vector<Case> list = {
        {"by region", [](ReportDefinition &) {}, nullptr},
        {"by region descending",
         [](ReportDefinition &r) { r.groups[0].direction = SortDirection::Descending; }, nullptr},
        {"no groups, report totals only",
         [](ReportDefinition &r) {
             // Clearing the groups also needs their header and footer sections removed, or they
             // would refer to a group that no longer exists.
             r.groups.clear();
             QList<ReportSection> kept;
             for (const ReportSection &s : r.sections)
                 if (s.area() != Area::GroupHeader && s.area() != Area::GroupFooter)
                     kept << s;
             r.sections = kept;
         },
         nullptr},
        {"daily under region", [](ReportDefinition &r) { addGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 0)); }, nullptr},
        {"weekly under region", [](ReportDefinition &r) { addGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 1)); }, nullptr},
        {"biweekly under region", [](ReportDefinition &r) { addGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 2)); }, nullptr},
        {"semimonthly under region",
         [](ReportDefinition &r) { addGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 3)); }, nullptr},
        {"monthly under region, descending",
         [](ReportDefinition &r) {
             addGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 4, SortDirection::Descending));
         },
         nullptr},
        {"quarterly", [](ReportDefinition &r) { setFirstGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 5), {}, false); }, nullptr},
        {"semiannually", [](ReportDefinition &r) { setFirstGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 6), {}, false); }, nullptr},
        {"annually then region",
         [](ReportDefinition &r) {
             setFirstGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 7), {}, false);
             addGroup(r, group(QStringLiteral("{Orders.Region}")));
         },
         nullptr},
        {"by paid (any change)", [](ReportDefinition &r) { setFirstGroup(r, group(QStringLiteral("{Orders.Paid}"), 0), QStringLiteral("Paid"), true); }, nullptr},
        {"daily, showing the date",
         [](ReportDefinition &r) {
             setFirstGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 0), QStringLiteral("OrderDate"), true);
         },
         nullptr},
        {"by quantity", [](ReportDefinition &r) { setFirstGroup(r, group(QStringLiteral("{Orders.Qty}")), QStringLiteral("Qty"), true); }, nullptr},
        {"group on a formula that is the field",
         [](ReportDefinition &r) {
             // The formula just returns the region, so the groups match the plain region grouping,
             // but the group's field is now a formula.
             r.formulas.append({QStringLiteral("GroupBy1"), QStringLiteral("{Orders.Region}")});
             r.groups[0].field = QStringLiteral("{@GroupBy1}");
             r.sections[2].objects.append(formula(QStringLiteral("GroupBy1")));
         },
         nullptr},
        {"a formula over summaries and a parameter-free constant",
         [](ReportDefinition &r) {
             // Compares a region's amount sum with the grand total, and checks the total for zero
             // before dividing by it.
             r.formulas.append({QStringLiteral("Share"),
                                QStringLiteral("if Sum({Orders.Amount}) = 0 then 0 else "
                                               "Sum({Orders.Amount}, {Orders.Region}) / Sum({Orders.Amount}) * 100")});
             r.formulas.append({QStringLiteral("Label"), QStringLiteral("\"Region \" & GroupName({Orders.Region})")});
             r.sections[4].objects.append(formula(QStringLiteral("Share"), QStringLiteral("0.00000000")));
             r.sections[4].objects.append(formula(QStringLiteral("Label")));
         },
         nullptr},
        {"record selection on a date range and a region list",
         [](ReportDefinition &r) {
             // Both bounds are dates inside the data's range. The list mixes regions that exist in
             // the data and differ only in case.
             r.recordSelection = QStringLiteral("{Orders.OrderDate} in Date(2024, 1, 1) to Date(2024, 9, 30)"
                                                " and {Orders.Region} in [\"East\", \"Zeta\", \"north\"]");
         },
         nullptr},
        {"group selection over a summary",
         [](ReportDefinition &r) { r.groupSelection = QStringLiteral("Sum({Orders.Amount}, {Orders.Region}) > 3000"); },
         nullptr},
        {"top 2 with others",
         [](ReportDefinition &r) {
             // Keeps the two regions with the largest amount sums. The others are grouped together
             // rather than dropped, since discardOthers is left unset.
             r.groups[0].order = ReportGroup::Order::TopN;
             r.groups[0].topN = 2;
             r.groups[0].orderBy = QStringLiteral("Sum({Orders.Amount}, {Orders.Region})");
         },
         nullptr},
        {"bottom 2 without others, monthly inside",
         [](ReportDefinition &r) {
             r.groups[0].order = ReportGroup::Order::BottomN;
             r.groups[0].topN = 2;
             r.groups[0].discardOthers = true;
             r.groups[0].orderBy = QStringLiteral("Count({Orders.OrderId}, {Orders.Region})");
             addGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 4));
         },
         nullptr},
        {"a distinct count of the innermost group",
         [](ReportDefinition &r) {
             addGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 7));
             // After addGroup, last() is the new level-1 footer, so this distinct count runs per
             // year within each region.
             r.sections.last().objects.append(summary(SummaryFunction::DistinctCount, QStringLiteral("Qty"), 1));
         },
         nullptr},
        // Not grouped in the database, and why.
        {"details printed", [](ReportDefinition &r) { r.sections[3].visible = true; }, "details"},
        {"a distinct count of the report",
         [](ReportDefinition &r) {
             // Here no group was added, so last() is still the report footer, and group -1 makes
             // this a report-wide distinct count.
             r.sections.last().objects.append(summary(SummaryFunction::DistinctCount, QStringLiteral("Region"), -1));
         },
         "distinct count"},
        {"a variance",
         [](ReportDefinition &r) {
             r.sections[4].objects.append(summary(SummaryFunction::Variance, QStringLiteral("Qty"), 0));
         },
         "not a sum"},
        {"a field that is not the group's in a footer",
         [](ReportDefinition &r) { r.sections[4].objects.append(field(QStringLiteral("Amount"))); }, "reads a database field"},
        {"a record field in the report footer",
         [](ReportDefinition &r) { r.sections.last().objects.append(field(QStringLiteral("Region"))); },
         "reads a database field"},
        {"a sum of numbers over a column of reals",
         [](ReportDefinition &r) {
             // Declares a Number field over the same "amount" column, so the database run meets a
             // sum over a column it does not treat as integer.
             r.tables[0].fields.append(TableField{QStringLiteral("Price"), FieldType::Number, QStringLiteral("amount")});
             r.sections[4].objects.append(summary(SummaryFunction::Sum, QStringLiteral("Price"), 0));
         },
         "integer column"},
        {"a monthly group showing its date field",
         [](ReportDefinition &r) {
             // Unlike the daily case, a monthly bucket shows the raw date field in its header and
             // footer.
             setFirstGroup(r, group(QStringLiteral("{Orders.OrderDate}"), 4), QStringLiteral("OrderDate"), true);
         },
         "reads a database field"},
        {"a yes/no group on the records' order",
         [](ReportDefinition &r) { setFirstGroup(r, group(QStringLiteral("{Orders.Paid}"), 1), {}, false); }, "records' order"},
        {"a record selection SQL cannot take",
         [](ReportDefinition &r) { r.recordSelection = QStringLiteral("UpperCase({Orders.Region}) = \"NORTH\""); },
         "record selection"},
    };
    return list;
}

//! Records every printed section as "section:value|value...".
class RecordingSink final : public SectionSink
{
public:
    // Accepts every call without error, so a run's outcome depends only on the job.
    bool begin(const ReportDefinition &, SectionEvaluator &, QString *) override { return true; }
    bool add(const PrintedSection &section, QString *) override
    {
        QStringList values;
        for (const PrintedValue &v : section.values)
            values << v.text;
        // Each line is "section/groupInstance:" followed by the section's printed texts joined
        // with '|', so the instance number and the value order both take part in the comparison.
        lines << QStringLiteral("%1/%2:").arg(section.section).arg(section.groupInstance) + values.join(QLatin1Char('|'));
        return true;
    }
    bool finish(QString *) override { return true; }
    // Page numbers are fixed at 1, so paging cannot make the two runs differ.
    int pageNumber() const override { return 1; }
    int pageCount() const override { return 1; }

    // Every printed section in print order, read back after the run.
    QStringList lines;
};

struct Outcome
{
    // Status, error text and whether and why grouping happened in the database.
    RunResult result;
    // The sink's lines, copied before the sink goes out of scope.
    QStringList lines;
    // Record counters taken from the job after it has run.
    JobInfo info;
};

inline Outcome run(const ReportDefinition &report, bool inDatabase)
{
    // Each run gets a fresh job and sink, so the two runs of a case share nothing but the report
    // and the database.
    PrintJob job(report);
    // Allowing SQL summaries lets the job group in the database. The process run turns this off,
    // which is why its groupedInDatabase must be false.
    job.setSqlSummariesAllowed(inDatabase);
    RecordingSink sink;
    Outcome out;
    out.result = runReport(job, sink);
    out.lines = sink.lines;
    out.info = job.info();
    return out;
}

//! Runs every case both ways over \a orders and compares.
inline void checkCases(const ReportTable &orders)
{
    // A failed ASSERT returns from this function, so any later cases are skipped for that
    // database.
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case, since change edits the report in place.
        ReportDefinition report = baseReport(orders);
        c.change(report);
        const Outcome database = run(report, true);
        const Outcome process = run(report, false);
        // Both runs must finish before their output is compared; the error text is printed when
        // one does not.
        ASSERT_EQ(database.result.status, JobStatus::Completed) << database.result.errorText.toStdString();
        ASSERT_EQ(process.result.status, JobStatus::Completed) << process.result.errorText.toStdString();
        EXPECT_FALSE(process.result.groupedInDatabase);
        // A case with a reason must fall back to in-process grouping and name that reason. A case
        // without one must group in the database, and printing the reason helps explain a
        // fallback.
        if (c.inProcessBecause) {
            EXPECT_FALSE(database.result.groupedInDatabase);
            EXPECT_TRUE(database.result.groupedInProcessBecause.contains(QLatin1String(c.inProcessBecause)))
                << database.result.groupedInProcessBecause.toStdString();
        } else {
            EXPECT_TRUE(database.result.groupedInDatabase) << database.result.groupedInProcessBecause.toStdString();
        }
        // Joined into a single string, so a mismatch shows both full transcripts.
        EXPECT_EQ(database.lines.join(QLatin1Char('\n')).toStdString(), process.lines.join(QLatin1Char('\n')).toStdString());
        EXPECT_GE(process.lines.size(), 2); // a report header and footer at least
        // The counters must match, so grouping in the database still counts the records it read,
        // selected and printed the same way the process run does.
        EXPECT_EQ(database.info.recordsRead, process.info.recordsRead);
        EXPECT_EQ(database.info.recordsSelected, process.info.recordsSelected);
        EXPECT_EQ(database.info.recordsPrinted, process.info.recordsPrinted);
    }
}

} // namespace qv::pe::summarycases
