// The engine's group and report totals against the same totals computed by
// SQL over the sample sales database: a table of selections (date ranges,
// region and product filters, parameters) and groupings (each date
// condition, texts, two levels, top and bottom N with and without the
// others, a group selection over a summary), each run with its details
// printed and with them suppressed, every summary kind the database has.
//
// Built twice: on an SQLite file, and (QV_TOTALS_PG) on a database of the
// test run's PostgreSQL server.
#include "printengine/job/reportrunner.h"
#include "printengine/model/reportloader.h"

#include "generator/salesdata.h"
#include "support/testsupport.h"
#ifdef QV_TOTALS_PG
#include "support/pgserver.h"
#endif

#include <QDate>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <cmath>

using namespace qv::pe;

namespace {

#ifdef QV_TOTALS_PG
// Each case is written as report text whose footers print every summary kind, run through
// runReport into a FooterSink, and then computed again with SQL by SqlTotals so the two can be
// compared value by value. Cases without top or bottom N check each level's groups by name, the
// order of the outer groups and the number of printed details. Top and bottom N cases sort the SQL
// groups by their sum, check the first N and the "Others" footer. The postgres flag chooses the
// SQL dialect of the date periods and which summary kinds the report and the SQL both include.
constexpr bool postgres = true;
#else
constexpr bool postgres = false;
#endif

// Number of orders the sample generator is asked to create, the same on both databases.
constexpr int orderCount = 3000;

//! One summary the footers print, with the SQL computing it.
struct SummaryKind
{
    // Used as the report's summary function and as the label in failure messages.
    const char *function;  //!< as the report file names it
    // Both placeholders are filled by QString::replace in SqlTotals::aggregates, not by arg.
    const char *sql;       //!< %1: the summed column, %2: the distinct counted one
    // Entries with false are left out of the report and the SQL alike unless postgres is set.
    bool everywhere;       //!< SQLite has it too
};

// The order here is the column order in every footer and every SQL SELECT. Sum at index 0 and
// count at index 1 are read by position in checkCase. The kinds SQLite lacks come last, so
// position i among the available kinds is also position i here, which expectTotals relies on for
// its labels.
const SummaryKind summaryKinds[] = {
    {"sum", "sum(%1)", true},
    {"count", "count(%1)", true},
    {"distinctCount", "count(DISTINCT %2)", true},
    {"average", "avg(%1)", true},
    {"minimum", "min(%1)", true},
    {"maximum", "max(%1)", true},
    {"variance", "var_samp(%1)", false},
    {"populationVariance", "var_pop(%1)", false},
    {"stdDev", "stddev_samp(%1)", false},
    {"populationStdDev", "stddev_pop(%1)", false},
};

// True for kinds both databases compute, or for all kinds on PostgreSQL.
bool available(const SummaryKind &kind)
{
    return kind.everywhere || postgres;
}

//! The first day of the period of a date column under a date condition,
//! written here from the periods' definitions (not taken from the engine's
//! own SQL). Two-week periods start on the Sundays 14k days from 9 January
//! 2000 (the weeks counted from the Sunday before 1 January of the year 1).
QString periodStartSql(int condition, const QString &d)
{
    // PostgreSQL: subtracting an integer from a date gives a date, so each case moves the day back
    // to its period start.
    if (postgres) {
        switch (condition) {
        case 0: return d;
        // DOW counts from Sunday as 0, so a Wednesday (3) moves back 3 days to its Sunday.
        case 1: return QStringLiteral("(%1 - CAST(EXTRACT(DOW FROM %1) AS integer))").arg(d);
        // The modulo is written as %% and turned into % after arg. Adding 14 and taking the modulo
        // again keeps the offset in 0..13 for dates before 9 January 2000. For example, 2000-01-05
        // gives -4, then 10, so the start is 1999-12-26.
        case 2: return QStringLiteral("(%1 - (((%1 - DATE '2000-01-09') %% 14 + 14) %% 14))").arg(d).replace(QLatin1String("%%"), QLatin1String("%"));
        // The second half of a month starts on the first of the month plus 15 days, the 16th.
        case 3: return QStringLiteral("(CAST(date_trunc('month', %1) AS date) + CASE WHEN EXTRACT(DAY FROM %1) > 15 THEN 15 ELSE 0 END)").arg(d);
        case 4: return QStringLiteral("CAST(date_trunc('month', %1) AS date)").arg(d);
        case 5: return QStringLiteral("CAST(date_trunc('quarter', %1) AS date)").arg(d);
        // Months 1 to 6 start on 1 January, the rest on 1 July.
        case 6: return QStringLiteral("make_date(CAST(EXTRACT(YEAR FROM %1) AS integer), CASE WHEN EXTRACT(MONTH FROM %1) <= 6 THEN 1 ELSE 7 END, 1)").arg(d);
        case 7: return QStringLiteral("CAST(date_trunc('year', %1) AS date)").arg(d);
        }
        // A condition outside 0..7 gives an empty expression.
        return {};
    }
    // SQLite: the day count from 9 January 2000, with 0.5 added before the cast truncates. For
    // example, 2000-01-30 gives 21.
    const QString day = QStringLiteral("CAST(julianday(%1) - julianday('2000-01-09') + 0.5 AS INTEGER)").arg(d);
    switch (condition) {
    case 0: return d;
    // strftime('%w') is 0 on Sunday, so this builds a modifier such as '-3 days' for a Wednesday.
    case 1: return QStringLiteral("date(%1, '-' || strftime('%w', %1) || ' days')").arg(d);
    // Same rule as PostgreSQL, using the day count above. Day 21 gives 7, so 2000-01-30 moves back
    // to 2000-01-23.
    case 2: return QStringLiteral("date(%1, '-' || (((%2 %% 14) + 14) %% 14) || ' days')").arg(d, day).replace(QLatin1String("%%"), QLatin1String("%"));
    // The day is compared as two-digit text, which orders like the number. The result is
    // 'YYYY-MM-01' or 'YYYY-MM-16' text.
    case 3: return QStringLiteral("CASE WHEN strftime('%d', %1) <= '15' THEN strftime('%Y-%m-01', %1) ELSE strftime('%Y-%m-16', %1) END").arg(d);
    case 4: return QStringLiteral("strftime('%Y-%m-01', %1)").arg(d);
    // Integer division finds the quarter's first month. August: (8 - 1) / 3 * 3 + 1 = 7, so
    // 'YYYY-07-01'.
    case 5: return QStringLiteral("printf('%s-%02d-01', strftime('%Y', %1), (CAST(strftime('%m', %1) AS INTEGER) - 1) / 3 * 3 + 1)").arg(d);
    case 6: return QStringLiteral("CASE WHEN strftime('%m', %1) <= '06' THEN strftime('%Y-01-01', %1) ELSE strftime('%Y-07-01', %1) END").arg(d);
    case 7: return QStringLiteral("strftime('%Y-01-01', %1)").arg(d);
    }
    return {};
}

//! A group of a case: what the report groups on and the same in SQL.
struct Level
{
    const char *field;     //!< e.g. "{Customers.Region}"
    const char *column;    //!< e.g. "c.region"
    // Passed both to the report's condition and to periodStartSql.
    int condition = -1;    //!< a date condition 0..7, -1 for a text
    // Null for an ordinary group; otherwise the group takes orderBy, topN and discardOthers.
    const char *order = nullptr;  //!< "topN" or "bottomN"
    // How many groups top or bottom N keeps.
    int n = 0;
    // True drops the groups beyond N; false gathers them into a group named "Others".
    bool discardOthers = false;
};

struct TotalsCase
{
    const char *name;
    // True adds the order lines, products and product groups tables to both the report and the SQL
    // joins.
    bool lines;             //!< one record per order line (else per order)
    const char *selection;  //!< the record selection formula
    // Must select the same records as the formula; an empty formula pairs with "1 = 1" so the SQL
    // WHERE stays valid.
    const char *where;      //!< the same in SQL
    std::vector<Level> levels;
    const char *groupSelection = "";
    // Applied only to the deepest level's SQL groups and to the count of kept details.
    const char *having = "";  //!< the group selection in SQL (one level)
    // The SQL where of a case with parameters hard-codes the values the run uses: From's current
    // value and Region's default.
    const char *parameters = "";  //!< YAML items of `parameters:`
};

// Every case groups on one or two levels, so checkCase's two printed maps suffice. The top and
// bottom N cases put N on their only level.
const TotalsCase cases[] = {
    {"date range, region", false, "{Orders.OrderDate} in Date(2023, 3, 15) to Date(2024, 2, 10)",
     "o.order_date BETWEEN '2023-03-15' AND '2024-02-10'", {{"{Customers.Region}", "c.region"}}},
    {"daily", false, "{Orders.OrderDate} >= Date(2024, 10, 1)", "o.order_date >= '2024-10-01'",
     {{"{Orders.OrderDate}", "o.order_date", 0}}},
    {"weekly", false, "{Orders.OrderDate} >= Date(2024, 1, 1)", "o.order_date >= '2024-01-01'",
     {{"{Orders.OrderDate}", "o.order_date", 1}}},
    {"biweekly", false, "{Orders.OrderDate} >= Date(2023, 6, 1)", "o.order_date >= '2023-06-01'",
     {{"{Orders.OrderDate}", "o.order_date", 2}}},
    {"semimonthly", false, "{Orders.OrderDate} < Date(2022, 3, 31)", "o.order_date < '2022-03-31'",
     {{"{Orders.OrderDate}", "o.order_date", 3}}},
    {"monthly, paid only", false, "{Orders.Paid}", "o.paid <> 0", {{"{Orders.OrderDate}", "o.order_date", 4}}},
    {"quarterly", false, "", "1 = 1", {{"{Orders.OrderDate}", "o.order_date", 5}}},
    {"semiannually, one region", false, "{Customers.Region} = \"East\"", "c.region = 'East'",
     {{"{Orders.OrderDate}", "o.order_date", 6}}},
    {"annually, amounts over 500", false, "{Orders.Amount} > 500", "o.amount > 500",
     {{"{Orders.OrderDate}", "o.order_date", 7}}},
    {"city then month", false, "Year({Orders.OrderDate}) = 2023", "o.order_date BETWEEN '2023-01-01' AND '2023-12-31'",
     {{"{Customers.City}", "c.city"}, {"{Orders.OrderDate}", "o.order_date", 4}}},
    {"region then quarter, two regions", false, "{Customers.Region} = \"North\" or {Customers.Region} = \"West\"",
     "c.region IN ('North', 'West')", {{"{Customers.Region}", "c.region"}, {"{Orders.OrderDate}", "o.order_date", 5}}},
    {"parameters", false, "{Orders.OrderDate} >= {?From} and {Customers.Region} = {?Region}",
     "o.order_date >= '2023-07-01' AND c.region = 'South'", {{"{Orders.OrderDate}", "o.order_date", 4}}, "", "",
     "  - {name: From, type: date, default: 2022-01-01, current: 2023-07-01}\n"
     "  - {name: Region, type: string, default: South}\n"},
    {"product groups of two kinds", true, "{Groups.Name} = \"Bakery\" or {Groups.Name} = \"Dairy\"",
     "g.name IN ('Bakery', 'Dairy')", {{"{Products.Name}", "p.name"}}},
    {"group then product in 2022", true, "Year({Orders.OrderDate}) = 2022",
     "o.order_date BETWEEN '2022-01-01' AND '2022-12-31'", {{"{Groups.Name}", "g.name"}, {"{Products.Name}", "p.name"}}},
    {"top 3 groups with the others", true, "", "1 = 1", {{"{Groups.Name}", "g.name", -1, "topN", 3, false}}},
    {"top 4 cities without the others", false, "{Orders.OrderDate} >= Date(2024, 1, 1)", "o.order_date >= '2024-01-01'",
     {{"{Customers.City}", "c.city", -1, "topN", 4, true}}},
    {"bottom 2 regions with the others", false, "", "1 = 1", {{"{Customers.Region}", "c.region", -1, "bottomN", 2, false}}},
    {"bottom 5 products without the others", true, "{Products.Name} <> \"Stapler\"", "p.name <> 'Stapler'",
     {{"{Products.Name}", "p.name", -1, "bottomN", 5, true}}},
    {"group selection over a sum", false, "", "1 = 1", {{"{Customers.City}", "c.city"}},
     "Sum({Orders.Amount}, {@G1}) > 13000", "sum(o.amount) > 13000"},
    {"group selection over a count", true, "Year({Orders.OrderDate}) = 2024",
     "o.order_date BETWEEN '2024-01-01' AND '2024-12-31'", {{"{Products.Name}", "p.name"}},
     "Count({Lines.Amount}, {@G1}) >= 40", "count(l.amount) >= 40"},
};

// The YAML lines that place a report table. On PostgreSQL, location is a database name on the test
// server and the server is looked up on each call. Otherwise it is the SQLite file's path. EXPECT
// is used rather than ASSERT because gtest's ASSERT macros need a function returning void.
QString locationYaml(const QString &location)
{
#ifdef QV_TOTALS_PG
    qv::test::PgServer server;
    QString error;
    EXPECT_TRUE(qv::test::pgServer(&server, &error)) << error.toStdString();
    return QStringLiteral("    connection: {driver: QPSQL, database: %1, host: \"%2\", port: %3, user: %4}\n")
        .arg(location, server.host)
        .arg(server.port)
        .arg(server.user);
#else
    return QStringLiteral("    file: \"%1\"\n").arg(location);
#endif
}

//! The report of a case, its footers printing each group's name and every
//! summary kind, with the details printed or suppressed.
QString reportText(const TotalsCase &c, const QString &location, bool details)
{
    // Computed once and repeated in every table entry.
    const QString loc = locationYaml(location);
    QString t = QStringLiteral("format: 1\ntitle: Totals\ntables:\n");
    // Appends one table entry: its report name, location, database table and field list.
    const auto table = [&](const char *name, const char *dbTable, const char *fields) {
        t += QStringLiteral("  - name: %1\n").arg(QLatin1String(name)) + loc
             + QStringLiteral("    table: %1\n    fields:\n").arg(QLatin1String(dbTable)) + QLatin1String(fields);
    };
    table("Orders", "orders",
          "      - {name: OrderId, type: number}\n      - {name: CustomerId, type: number}\n"
          "      - {name: OrderDate, type: date}\n      - {name: Amount, type: currency}\n"
          "      - {name: Paid, type: boolean}\n");
    table("Customers", "customers",
          "      - {name: CustomerId, type: number}\n      - {name: City, type: string}\n"
          "      - {name: Region, type: string}\n");
    // The line-level tables exist only for cases counting order lines, matching SqlTotals::from.
    if (c.lines) {
        table("Lines", "order_lines",
              "      - {name: LineId, type: number, column: order_line_id}\n      - {name: OrderId, type: number}\n"
              "      - {name: ProductId, type: number}\n      - {name: Amount, type: currency}\n");
        table("Products", "products", "      - {name: ProductId, type: number}\n      - {name: GroupId, type: number}\n"
                                      "      - {name: Name, type: string}\n");
        table("Groups", "product_groups", "      - {name: GroupId, type: number}\n      - {name: Name, type: string}\n");
    }
    t += QStringLiteral("links:\n  - {from: Orders.CustomerId, to: Customers.CustomerId}\n");
    if (c.lines)
        t += QStringLiteral("  - {from: Lines.OrderId, to: Orders.OrderId}\n"
                            "  - {from: Lines.ProductId, to: Products.ProductId}\n"
                            "  - {from: Products.GroupId, to: Groups.GroupId}\n");
    // G<n> is the level's field and N<n> prints that group's name. The groups and the group
    // selections refer to {@G<n>}.
    t += QStringLiteral("formulas:\n");
    for (size_t g = 0; g < c.levels.size(); ++g)
        t += QStringLiteral("  - {name: G%1, text: \"%2\"}\n  - {name: N%1, text: \"GroupName({@G%1})\"}\n")
                 .arg(g + 1)
                 .arg(QString::fromUtf8(c.levels[g].field));
    // Single-quoted in YAML, since the selections use double quotes for their strings.
    if (*c.selection)
        t += QStringLiteral("recordSelection: '%1'\n").arg(QString::fromUtf8(c.selection));
    if (*c.groupSelection)
        t += QStringLiteral("groupSelection: '%1'\n").arg(QString::fromUtf8(c.groupSelection));
    t += QStringLiteral("groups:\n");
    for (size_t g = 0; g < c.levels.size(); ++g) {
        const Level &l = c.levels[g];
        t += QStringLiteral("  - name: L%1\n    field: \"{@G%1}\"\n").arg(g + 1);
        // Only date levels take a condition; texts keep -1.
        if (l.condition >= 0)
            t += QStringLiteral("    condition: %1\n").arg(l.condition);
        // orderBy sums the same amount the SQL sorts on as values[0], so the engine's and the
        // test's N groups are chosen on the same number.
        if (l.order)
            t += QStringLiteral("    order: %1\n    orderBy: \"Sum({%2.Amount}, {@G%3})\"\n    topN: %4\n"
                                "    discardOthers: %5\n")
                     .arg(QLatin1String(l.order), c.lines ? QStringLiteral("Lines") : QStringLiteral("Orders"))
                     .arg(g + 1)
                     .arg(l.n)
                     .arg(l.discardOthers ? QStringLiteral("true") : QStringLiteral("false"));
    }
    if (*c.parameters)
        t += QStringLiteral("parameters:\n") + QString::fromUtf8(c.parameters);
    // These report fields must match the columns in SqlTotals::aggregates: Lines.Amount to
    // l.amount, Lines.OrderId to l.order_id, Orders.CustomerId to o.customer_id.
    const QString amount = c.lines ? QStringLiteral("Lines.Amount") : QStringLiteral("Orders.Amount");
    const QString distinct = c.lines ? QStringLiteral("Lines.OrderId") : QStringLiteral("Orders.CustomerId");
    // Writes one summary object per available kind. A group of -1 (the report footer) omits the
    // group key. Objects start at x 300, 100 apart, to the right of the name formulas at 0 and
    // 100. The six-decimal format is what expectSame's tolerance is built for.
    const auto summaries = [&](int group) {
        QString s;
        int x = 300;
        for (const SummaryKind &k : summaryKinds) {
            if (!available(k))
                continue;
            s += QStringLiteral("      - {type: summary, function: %1, field: %2, %3format: \"0.000000\", x: %4, y: 0, "
                                "width: 90, height: 14}\n")
                     .arg(QLatin1String(k.function), QLatin1String(k.function) == QLatin1String("distinctCount") ? distinct : amount,
                          group >= 0 ? QStringLiteral("group: %1, ").arg(group) : QString())
                     .arg(x);
            x += 100;
        }
        return s;
    };
    // Section 4000 is the details section. It prints one amount, and visible is false when the
    // details are suppressed.
    t += QStringLiteral("sections:\n  - code: 4000\n    visible: %1\n    objects:\n"
                        "      - {type: field, field: %2, x: 0, y: 0, width: 90, height: 14}\n")
             .arg(details ? QStringLiteral("true") : QStringLiteral("false"), amount);
    // A footer names its group and the groups around it, outermost first.
    for (int g = int(c.levels.size()) - 1; g >= 0; --g) {
        // Section 5000 + g is the footer of level g.
        t += QStringLiteral("  - code: %1\n    objects:\n").arg(5000 + g);
        // Footer g prints the names N1 to N(g+1) first, which checkCase joins into the group's
        // key.
        for (int n = 0; n <= g; ++n)
            t += QStringLiteral("      - {type: formula, formula: N%1, x: %2, y: 0, width: 90, height: 14}\n").arg(n + 1).arg(n * 100);
        t += summaries(g);
    }
    // The report footer prints the text "Total" and then the ungrouped summaries, so its values
    // have one name before the summaries.
    t += QStringLiteral("  - code: 8000\n    objects:\n      - {type: text, text: Total, x: 0, y: 0, width: 90, height: 14}\n")
         + summaries(-1);
    return t;
}

//! The footers a run prints: "level|name|v1|v2|..." with level 0 the report.
class FooterSink final : public SectionSink
{
public:
    // Keeps the definition to map printed section indices to their areas during add.
    bool begin(const ReportDefinition &report, SectionEvaluator &, QString *) override
    {
        m_report = &report;
        return true;
    }
    // Details are only counted. Group footers are stored as groupNo() + 1 so level 0 stays for the
    // report footer, and other sections are ignored.
    bool add(const PrintedSection &section, QString *) override
    {
        const ReportSection &s = m_report->sections[section.section];
        if (s.area() == Area::Details) {
            ++details;
            return true;
        }
        QStringList values;
        for (const PrintedValue &v : section.values)
            values << v.text;
        if (s.area() == Area::GroupFooter)
            footers.push_back({s.groupNo() + 1, values});
        else if (s.area() == Area::ReportFooter)
            footers.push_back({0, values});
        return true;
    }
    bool finish(QString *) override { return true; }

    struct Footer
    {
        int level;
        QStringList values;
    };
    std::vector<Footer> footers;
    // Number of details sections printed, compared with SQL counts of the groups kept.
    qint64 details = 0;

private:
    // Points into the definition the running job holds; valid from begin on.
    const ReportDefinition *m_report = nullptr;
};

//! One group's values from SQL: its name and its summaries.
struct Totals
{
    QString name;
    std::vector<QVariant> values;
};

// Date values become ISO yyyy-MM-dd text; others use QVariant's text.
QString keyText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

class SqlTotals
{
public:
    // The named connection must already be open. The case is held by reference, which is fine for
    // the static cases table.
    SqlTotals(const QString &connection, const TotalsCase &c) : m_db(QSqlDatabase::database(connection)), m_case(c) {}

    // The same joins as the report's links, with order lines only when the case counts them.
    QString from() const
    {
        return m_case.lines ? QStringLiteral("order_lines l JOIN orders o ON l.order_id = o.order_id"
                                             " JOIN customers c ON o.customer_id = c.customer_id"
                                             " JOIN products p ON l.product_id = p.product_id"
                                             " JOIN product_groups g ON p.group_id = g.group_id")
                            : QStringLiteral("orders o JOIN customers c ON o.customer_id = c.customer_id");
    }
    // Builds the SELECT list in summaryKinds order, with the same summed and distinct columns as
    // the report's summaries.
    QString aggregates() const
    {
        const QString amount = m_case.lines ? QStringLiteral("l.amount") : QStringLiteral("o.amount");
        const QString distinct = m_case.lines ? QStringLiteral("l.order_id") : QStringLiteral("o.customer_id");
        QStringList list;
        for (const SummaryKind &k : summaryKinds)
            if (available(k))
                list << QString::fromLatin1(k.sql).replace(QLatin1String("%1"), amount).replace(QLatin1String("%2"), distinct);
        return list.join(QStringLiteral(", "));
    }
    // A date level groups on its period start expression, a text level on its column.
    QString key(int level) const
    {
        const Level &l = m_case.levels[size_t(level)];
        return l.condition >= 0 ? periodStartSql(l.condition, QString::fromLatin1(l.column)) : QString::fromLatin1(l.column);
    }

    //! The groups of the first \a depth levels, each named by its names joined by "/".
    std::vector<Totals> groups(int depth, const QString &extraWhere = {}, bool applyHaving = false) const
    {
        QStringList keys;
        for (int g = 0; g < depth; ++g)
            keys << key(g);
        // The key list is repeated in GROUP BY, so a period expression is grouped on as a whole.
        // extraWhere is AND-ed after the case's where.
        QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE (%4)%5 GROUP BY %1")
                          .arg(keys.join(QStringLiteral(", ")), aggregates(), from(), QString::fromUtf8(m_case.where),
                               extraWhere.isEmpty() ? QString() : QStringLiteral(" AND ") + extraWhere);
        if (applyHaving && *m_case.having)
            sql += QStringLiteral(" HAVING ") + QString::fromUtf8(m_case.having);
        return run(sql, depth);
    }
    // Without GROUP BY, an aggregate query yields one row even when nothing matches, with null
    // aggregates apart from the counts. The empty fallback applies only when the query failed.
    Totals report(const QString &extraWhere = {}) const
    {
        const std::vector<Totals> rows =
            run(QStringLiteral("SELECT %1 FROM %2 WHERE (%3)%4")
                    .arg(aggregates(), from(), QString::fromUtf8(m_case.where),
                         extraWhere.isEmpty() ? QString() : QStringLiteral(" AND ") + extraWhere),
                0);
        return rows.empty() ? Totals{} : rows.front();
    }

private:
    // A failed exec is reported but not fatal, so its caller gets no rows. The first keyCount
    // columns become the name, joined by "/" as checkCase joins printed names, and every other
    // column is a value.
    std::vector<Totals> run(const QString &sql, int keyCount) const
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        std::vector<Totals> rows;
        while (q.next()) {
            Totals t;
            QStringList names;
            for (int k = 0; k < keyCount; ++k)
                names << keyText(q.value(k));
            t.name = names.join(QLatin1Char('/'));
            for (int i = keyCount; i < q.record().count(); ++i)
                t.values.push_back(q.value(i));
            rows.push_back(std::move(t));
        }
        return rows;
    }

    QSqlDatabase m_db;
    const TotalsCase &m_case;
};

//! Whether a printed value shows the SQL value: numbers to the 6 decimals
//! printed (and the last bits of a different order of adding up).
void expectSame(const QString &printed, const QVariant &expected, const QString &where)
{
    // A null SQL aggregate, such as a sample variance over one row, may print as empty or as zero.
    if (expected.isNull()) {
        EXPECT_TRUE(printed.isEmpty() || printed == QLatin1String("0.000000")) << where.toStdString() << ": " << printed.toStdString();
        return;
    }
    bool ok = false;
    const double value = printed.toDouble(&ok);
    ASSERT_TRUE(ok) << where.toStdString() << ": " << printed.toStdString();
    const double want = expected.toDouble();
    // 2e-6 covers rounding to six decimals, and the relative part a different order of adding. A
    // value of 123456.7 allows about 2.12e-6.
    EXPECT_NEAR(value, want, 2e-6 + 1e-12 * std::fabs(want)) << where.toStdString();
}

//! \a printed: a footer's values, \a names texts first, then the summaries.
void expectTotals(const QStringList &printed, const Totals &want, const QString &where, int names = 1)
{
    // On a size mismatch the ASSERT leaves only this helper, and the whole footer is printed in
    // the message.
    ASSERT_EQ(size_t(printed.size()), want.values.size() + size_t(names)) << where.toStdString() << ": " << printed.join(QLatin1Char('|')).toStdString();
    for (size_t i = 0; i < want.values.size(); ++i)
        expectSame(printed[qsizetype(i) + names], want.values[i],
                   where + QStringLiteral(", ") + QLatin1String(summaryKinds[i].function));
}

QString quoted(const QString &text)
{
    // Doubles embedded single quotes to make an SQL string literal, e.g. O'Neil becomes 'O''Neil'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

void checkCase(const TotalsCase &c, const QString &location, const QString &connection, bool details)
{
    const QString where = QStringLiteral("%1 (details %2)").arg(QLatin1String(c.name), details ? QStringLiteral("printed") : QStringLiteral("suppressed"));
    SCOPED_TRACE(where.toStdString());
    LoadError loadError;
    std::optional<ReportDefinition> report =
        loadReportText(reportText(c, location, details), QStringLiteral("totals.rpt"), &loadError);
    ASSERT_TRUE(report) << loadError.message.toStdString() << " at " << loadError.line << ":" << loadError.column
                        << "\n" << reportText(c, location, details).toStdString();
    // The job takes the loaded definition, which the sink's pointer then refers to.
    PrintJob job(std::move(*report));
    FooterSink sink;
    const RunResult result = runReport(job, sink);
    ASSERT_EQ(result.status, JobStatus::Completed) << result.errorText.toStdString();

    const SqlTotals sql(connection, c);
    const Totals total = sql.report();
    ASSERT_FALSE(sink.footers.empty());
    // The report footer prints last.
    ASSERT_EQ(sink.footers.back().level, 0);
    expectTotals(sink.footers.back().values, total, where + QStringLiteral(": report"));
    // values[1] is the count summary, compared with the engine's selected records.
    EXPECT_EQ(job.info().recordsSelected, total.values[1].toInt());

    // Each level's footers, by the names of the groups they close.
    QMap<QString, QStringList> printed[2];
    QStringList order;
    for (const FooterSink::Footer &f : sink.footers) {
        if (f.level == 0)
            continue;
        // The first level values are the group names, joined like SqlTotals::run's names.
        const QString name = f.values.mid(0, f.level).join(QLatin1Char('/'));
        EXPECT_FALSE(printed[f.level - 1].contains(name)) << "printed twice: " << name.toStdString();
        printed[f.level - 1][name] = f.values;
        // Only the outer groups' print order is checked.
        if (f.level == 1)
            order << name;
    }

    const Level &outer = c.levels.front();
    if (!outer.order) {
        for (int depth = 1; depth <= int(c.levels.size()); ++depth) {
            // The group selection applies to the deepest level only.
            const std::vector<Totals> groups = sql.groups(depth, {}, depth == int(c.levels.size()));
            // The equal sizes also catch footers that SQL has no group for.
            EXPECT_EQ(printed[depth - 1].size(), qsizetype(groups.size())) << "level " << depth;
            for (const Totals &g : groups) {
                const auto it = printed[depth - 1].constFind(g.name);
                if (it == printed[depth - 1].constEnd()) {
                    ADD_FAILURE() << "level " << depth << ": no footer for " << g.name.toStdString();
                    continue;
                }
                expectTotals(*it, g, where + QStringLiteral(": ") + g.name, depth);
            }
        }
        // The outer groups come in their order: dates as their first days, texts by character codes.
        QStringList sorted = order;
        // Case-sensitive compare orders by UTF-16 code, and ISO date text sorts by date.
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
            return QString::compare(a, b, Qt::CaseSensitive) < 0;
        });
        EXPECT_EQ(order, sorted);
        // The details print in the groups the group selection keeps.
        qint64 kept = 0;
        // Counts per kept deepest group add up to the details a printed run should show.
        for (const Totals &g : sql.groups(int(c.levels.size()), {}, true))
            kept += g.values[1].toLongLong();
        EXPECT_EQ(sink.details, details ? kept : 0);
        return;
    }

    // Top or bottom N: the N largest (smallest) sums first, then the others gathered.
    std::vector<Totals> groups = sql.groups(1);
    // Descending sums for topN, ascending for bottomN.
    std::sort(groups.begin(), groups.end(), [&](const Totals &a, const Totals &b) {
        const double x = a.values[0].toDouble(), y = b.values[0].toDouble();
        return QLatin1String(outer.order) == QLatin1String("topN") ? x > y : x < y;
    });
    // More groups than N, so "Others" and discarded groups are not empty.
    ASSERT_GT(int(groups.size()), outer.n);
    QStringList kept, keptQuoted;
    for (int i = 0; i < outer.n; ++i) {
        kept << groups[size_t(i)].name;
        keptQuoted << quoted(groups[size_t(i)].name);
        // A missing footer gives an empty list, which expectTotals' size check reports.
        expectTotals(printed[0].value(groups[size_t(i)].name), groups[size_t(i)], where + QStringLiteral(": ") + groups[size_t(i)].name);
    }
    QStringList expectedOrder = kept;
    qint64 keptDetails = 0;
    for (int i = 0; i < outer.n; ++i)
        keptDetails += groups[size_t(i)].values[1].toLongLong();
    // Discarded groups print no details; with Others kept, every selected record prints.
    if (outer.discardOthers)
        EXPECT_EQ(sink.details, details ? keptDetails : 0);
    else
        EXPECT_EQ(sink.details, details ? total.values[1].toLongLong() : 0);
    if (!outer.discardOthers) {
        expectedOrder << QStringLiteral("Others");
        // The others' totals are the report query limited to keys outside the N kept.
        const Totals others =
            sql.report(QStringLiteral("%1 NOT IN (%2)").arg(sql.key(0), keptQuoted.join(QStringLiteral(", "))));
        expectTotals(printed[0].value(QStringLiteral("Others")), others, where + QStringLiteral(": Others"));
    }
    // The N groups in their sorted order, then "Others" when it is kept.
    EXPECT_EQ(order, expectedOrder);
}

void checkAll(const QString &location, const QString &connection)
{
    // Each case runs with its details printed and again with them suppressed.
    for (const TotalsCase &c : cases)
        for (const bool details : {true, false})
            checkCase(c, location, connection, details);
}

} // namespace

#ifdef QV_TOTALS_PG

// The report connects through its YAML, while the test's SQL uses the connection opened here as
// "totals".
TEST(ReportTotalsPg, GroupAndReportTotalsAgreeWithSql)
{
    qv::test::PgServer server;
    QString error;
    ASSERT_TRUE(qv::test::pgServer(&server, &error)) << error.toStdString();
    const QString database = qv::test::createScratchDatabase(server, &error);
    ASSERT_FALSE(database.isEmpty()) << error.toStdString();
    qv::samples::SalesDataOptions options;
    options.orderCount = orderCount;
    ASSERT_TRUE(qv::samples::createPostgresSalesDatabase(server.uri(database), options, &error)) << error.toStdString();
    // Opens the connection named "totals" that SqlTotals looks up.
    ASSERT_TRUE(qv::test::openPg(server, database, QStringLiteral("totals")).isOpen());
    checkAll(database, QStringLiteral("totals"));
}

#else

// The SQLite file is created in the scratch directory before any report reads it.
TEST(ReportTotals, GroupAndReportTotalsAgreeWithSql)
{
    const QString path = qv::test::scratchDir() + QStringLiteral("/sales.sqlite");
    QString error;
    qv::samples::SalesDataOptions options;
    options.orderCount = orderCount;
    ASSERT_TRUE(qv::samples::createSalesDatabase(path, options, &error)) << error.toStdString();
    {
        // The handle is dropped at the end of the block, while the connection stays registered as
        // "totals" for SqlTotals.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("totals"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
    }
    checkAll(path, QStringLiteral("totals"));
}

#endif
