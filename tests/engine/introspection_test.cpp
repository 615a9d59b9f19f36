// What the engine reads of a report from its print job: sections with their
// codes, visibility and graphs, tables, parameters with their default
// values, and the options of groups and graphs.

#include "engine/tcrwengine.h"
#include "enginefixture.h"
#include "printengine/reportfixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

//! The counts and the section scan, as initialization reads them before any section rule.
void readCounts(TcrwEngine &e)
{
    // The three totals come straight from the print engine's counters. TotalGraphs is reset to
    // zero because the section scan is what counts graphs: the scan test expects 1 after it on the
    // sales report.
    e.TotalGroups = e.PEGetNGroups();
    e.TotalSections = e.PEGetNSections();
    e.TotalTables = e.PEGetNTables();
    e.TotalParams = e.PEGetNParameterFields();
    e.TotalGraphs = 0;
    e.scanSections();
}

//! The sales report with section 2000 hidden and the area of 8000 and 8025 not shown.
QString hiddenSectionsReport()
{
    // The lambda runs once per test process, so every call returns the same file. Each replace
    // adds a key under the matching code line only when the sales text holds that exact line;
    // otherwise nothing changes and the report stays fully visible.
    static const QString path = [] {
        QString text = test::salesReportText();
        text.replace(u"  - code: 2000\n"_s, u"  - code: 2000\n    visible: false\n"_s);
        text.replace(u"  - code: 8000\n"_s, u"  - code: 8000\n    showArea: false\n"_s);
        return test::writeReport(u"hidden.rpt"_s, text);
    }();
    return path;
}

QString noTablesReport()
{
    // A report with a formula and one section but no table list, for the case where the engine
    // must read zero tables.
    static const QString path = test::writeReport(u"notables.rpt"_s, uR"(format: 1
title: Nothing

formulas:
  - name: Quorvel Ini
    text: "[Report]"

sections:
  - code: 2000
    objects:
      - {type: text, x: 0, y: 0, width: 100, height: 14, text: Empty}
)"_s);
    return path;
}

} // namespace

TEST(Introspection, SectionCodesGiveAreaSectionAndGroup)
{
    // Every case fits code = area × 1000 + sectionNo × 25 + groupNo. For example, 4050 = 4 × 1000
    // + 2 × 25 + 0, and 3001 = 3 × 1000 + 0 × 25 + 1.
    struct Case
    {
        int code, area, sectionNo, groupNo;
    } cases[] = {
        {3025, 3, 1, 0}, {3001, 3, 0, 1}, {1000, 1, 0, 0}, {5001, 5, 0, 1}, {8025, 8, 1, 0}, {4050, 4, 2, 0},
    };
    for (const Case &c : cases) {
        sectionInfoT section;
        section.setCode(c.code);
        EXPECT_EQ(section.code, c.code);
        EXPECT_EQ(section.area, c.area) << c.code;
        EXPECT_EQ(section.sectionNo, c.sectionNo) << c.code;
        EXPECT_EQ(section.groupNo, c.groupNo) << c.code;
    }
}

TEST(Introspection, ScanReadsEverySectionWithVisibilityAndGraphs)
{
    struct Expected
    {
        int code;
        bool shown;
        int graphs;
    };
    // 5001 comes before 5000, so the scan is expected to keep the report's own order rather than
    // sort by code.
    const std::vector<Expected> salesSections = {
        {1000, true, 0}, {2000, true, 0}, {3000, true, 0}, {3001, true, 0}, {4000, true, 0},
        {5001, true, 0}, {5000, true, 0}, {7000, true, 0}, {8000, true, 0}, {8025, true, 1},
    };
    // Indices 1, 8 and 9 hold codes 2000, 8000 and 8025. Section 8025 is not marked hidden in the
    // report; it is hidden only because showArea is false on 8000, which covers all of area 8.
    std::vector<Expected> hiddenSections = salesSections;
    hiddenSections[1].shown = false; // hidden itself
    hiddenSections[8].shown = false; // its area not shown
    hiddenSections[9].shown = false; // the second section of that area
    const struct
    {
        QString report;
        std::vector<Expected> sections;
    } cases[] = {{test::salesReport(), salesSections}, {hiddenSectionsReport(), hiddenSections}};

    for (const auto &c : cases) {
        auto engine = test::withOpenReport(c.report, readCounts);
        SCOPED_TRACE(c.report.toStdString());
        ASSERT_EQ(engine->TotalSections, int(c.sections.size()));
        ASSERT_EQ(engine->sections.size(), c.sections.size());
        for (size_t i = 0; i < c.sections.size(); ++i) {
            EXPECT_EQ(engine->sections[i].code, c.sections[i].code) << i;
            EXPECT_EQ(engine->sections[i].shown, c.sections[i].shown) << c.sections[i].code;
            EXPECT_EQ(engine->sections[i].graphCount, c.sections[i].graphs) << c.sections[i].code;
        }
        // The total stays 1 even when section 8025 is hidden, so graphs in sections that are not
        // shown are still counted.
        EXPECT_EQ(engine->TotalGraphs, 1);
        EXPECT_TRUE(engine->ok);
    }
}

TEST(Introspection, GraphPositionCountsGraphsSectionBySection)
{
    auto engine = test::withOpenReport(test::salesReport(), [](TcrwEngine &e) {
        readCounts(e);
        // A position is (section index, graph index within that section). The sales report's only
        // graph is the first one in section index 9, which is code 8025.
        EXPECT_EQ(e.graphPosition(0), (std::pair{9, 0}));
        EXPECT_EQ(e.graphPosition(1), std::nullopt);

        // Three sections holding 0, 2 and 1 graphs.
        e.sections.assign(3, sectionInfoT{});
        e.sections[1].graphCount = 2;
        e.sections[2].graphCount = 1;
        const struct
        {
            int graphNo;
            std::optional<std::pair<int, int>> position;
        } cases[] = {{0, std::pair{1, 0}}, {1, std::pair{1, 1}}, {2, std::pair{2, 0}}, {3, std::nullopt}, {-1, std::nullopt}};
        for (const auto &c : cases)
            EXPECT_EQ(e.graphPosition(c.graphNo), c.position) << c.graphNo;
    });
}

TEST(Introspection, GraphInfoOfAnAccessibleGraph)
{
    auto engine = test::withOpenReport(test::salesReport(), [](TcrwEngine &e) {
        readCounts(e);
        // readGraphInfo fills the first ActiveGraphs entries of graphs, so the vector is sized to
        // match before the call.
        e.ActiveGraphs = 1;
        e.graphs.assign(1, graphInfoT{});
        e.readGraphInfo();
    });
    const graphInfoT &graph = engine->graphs[0];
    EXPECT_EQ(graph.type.type, 0);
    EXPECT_EQ(graph.options.legendPosition, 3);
    EXPECT_EQ(graph.options.dataPoints, 2);
    EXPECT_EQ(graph.texts[pe::GraphTitle], u"Sales by Region"_s);
    EXPECT_EQ(graph.texts[pe::GraphYAxisTitle], u"Amount"_s);
    EXPECT_TRUE(graph.texts[pe::GraphSubtitle].isEmpty());
    EXPECT_EQ(graph.fonts[pe::TitleFont].face, u"Sans"_s);
    EXPECT_TRUE(engine->ok) << engine->progressLog->text().toStdString();
}

TEST(Introspection, GroupOptionsByGroupNumberAndFailuresGoOn)
{
    auto engine = test::withOpenReport(test::salesReport(), [](TcrwEngine &e) {
        readCounts(e);
        // Group numbers are zero-based, so number 1 gives the second group's field, {@GroupBy2}.
        // The failing middle entry keeps default options while the third entry is still read. That
        // yields exactly one error and leaves ok false.
        e.ActiveGroups = 3;
        e.groups.assign(3, groupInfoT{});
        e.groups[0].groupNo = 1;
        e.groups[1].groupNo = 7; // the report has no such group
        e.groups[2].groupNo = 0;
        e.readGroupOptions();
    });
    EXPECT_EQ(engine->groups[0].options.field, u"{@GroupBy2}"_s);
    EXPECT_EQ(engine->groups[1].options, pe::GroupOptions{});
    EXPECT_EQ(engine->groups[2].options.field, u"{@GroupBy1}"_s);
    EXPECT_FALSE(engine->ok);
    EXPECT_EQ(engine->progressLog->text().count(u"Error: "_s), 1) << engine->progressLog->text().toStdString();
}

TEST(Introspection, TablesOfTheReport)
{
    const struct
    {
        QString report;
        int tables;
    } cases[] = {{test::customerReport(), 1}, {test::salesReport(), 2}, {noTablesReport(), 0}};
    for (const auto &c : cases) {
        auto engine = test::withOpenReport(c.report, [](TcrwEngine &e) {
            readCounts(e);
            e.readTables();
        });
        SCOPED_TRACE(c.report.toStdString());
        EXPECT_EQ(engine->TotalTables, c.tables);
        ASSERT_EQ(engine->tables.size(), size_t(c.tables));
        // Each table's location is expected to be the absolute path of sales.sqlite in the folder
        // of the report file.
        const QString sqlite = QFileInfo(c.report).absolutePath() + u"/sales.sqlite"_s;
        for (int i = 0; i < c.tables; ++i) {
            const dbaseItemT &t = engine->tables[size_t(i)];
            EXPECT_EQ(t.index, i);
            EXPECT_EQ(t.kind, 1);
            EXPECT_EQ(t.location, sqlite);
            EXPECT_TRUE(t.newLocation.isEmpty());
            EXPECT_FALSE(t.setLogon || t.openSession || t.propagateLogon || t.propagateSession);
        }
        // A reader logs its heading, then CRLF, then a tab and Ok once it has read every table.
        EXPECT_TRUE(engine->progressLog->text().contains(u"Reading table info from report\r\n\tOk"_s))
            << engine->progressLog->text().toStdString();
        EXPECT_TRUE(engine->ok);
    }
}

TEST(Introspection, ParametersWithTheirDefaultValues)
{
    // In defaultList, item separates one default from the next and desc separates a value from its
    // description. A default with no description gets a single space after desc, as East and West
    // show.
    const QChar item(31), desc(30);
    const struct
    {
        QString report;
        QString name;
        int defaults;
        QString defaultList;
    } cases[] = {
        {test::salesReport(), u"From Date"_s, 2,
         u"2024,01,01"_s + desc + u"Start of 2024"_s + item + u"2024,07,01"_s + desc + u"Mid year"_s},
        {test::customerReport(), u"Region"_s, 4,
         u"North"_s + desc + u"Northern offices"_s + item + u"South"_s + desc + u"Southern offices"_s + item + u"East"_s
             + desc + u' ' + item + u"West"_s + desc + u' '},
    };
    for (const auto &c : cases) {
        auto engine = test::withOpenReport(c.report, [](TcrwEngine &e) {
            readCounts(e);
            e.readParams();
        });
        SCOPED_TRACE(c.report.toStdString());
        ASSERT_EQ(engine->params.size(), 1u);
        EXPECT_EQ(engine->ActiveParams, 1);
        const paramInfoT &p = engine->params[0];
        EXPECT_TRUE(p.active);
        EXPECT_EQ(p.index, 0);
        EXPECT_EQ(p.fieldInfo.name, c.name);
        EXPECT_EQ(p.defaultCount, c.defaults);
        EXPECT_EQ(p.defaultList, c.defaultList);
        // No current values exist before a run, so only the defaults are filled.
        EXPECT_EQ(p.currentCount, 0);
        EXPECT_TRUE(p.currentList.isEmpty());
        EXPECT_EQ(p.pickList.sort, pe::ReportParameter::PickListSort::AlphaAscending);
        EXPECT_TRUE(engine->progressLog->text().contains(u"Reading parameter info from report\r\n\tOk"_s));
        EXPECT_TRUE(engine->ok);
    }
}

TEST(Introspection, AFailureEndsTheReadingOfTablesAndParameters)
{
    auto engine = test::withOpenReport(test::customerReport(), [](TcrwEngine &e) {
        readCounts(e);
        // Both totals are raised above what the customer report holds. Each list is still sized to
        // its raised total, but only the entries before the first failure are read. Each reader
        // logs one error and no Ok, which gives two errors in all.
        e.TotalTables = 3;
        e.readTables();
        e.TotalParams = 2;
        e.readParams();
    });
    ASSERT_EQ(engine->tables.size(), 3u);
    EXPECT_EQ(engine->tables[0].kind, 1);
    EXPECT_EQ(engine->tables[1].kind, 0);
    ASSERT_EQ(engine->params.size(), 2u);
    EXPECT_EQ(engine->params[0].fieldInfo.name, u"Region"_s);
    EXPECT_FALSE(engine->params[1].active);
    const QString log = engine->progressLog->text();
    EXPECT_FALSE(log.contains(u"\tOk"_s)) << log.toStdString();
    EXPECT_EQ(log.count(u"Error: "_s), 2) << log.toStdString();
    EXPECT_FALSE(engine->ok);
}
