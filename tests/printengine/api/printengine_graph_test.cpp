/*
 * Tests the print engine's graph API against the sales report fixture, reading and writing a
 * graph's type, options, axes, texts and fonts by job, section code and graph index. SetUp opens
 * two jobs on the same report. Tests change only `job` and check `other` to show that edits stay
 * within one job. A refused call returns false or an empty result and leaves an error code on the
 * job, which the tests read right after that call.
 */
#include "printengine/api/printengine.h"
#include "printengine/reportfixture.h"

#include <gtest/gtest.h>

using namespace qv::pe;

namespace {

constexpr int footer = 8025; // the section holding the sales report's one bar graph

class GraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs with an unopened engine or a
        // zero job id.
        ASSERT_TRUE(engine.openEngine());
        job = engine.openJob(qv::test::salesReport());
        // A second job on the same report, never written to, keeps the fixture's values for
        // comparison.
        other = engine.openJob(qv::test::salesReport());
        ASSERT_GT(job, 0);
        ASSERT_GT(other, 0);
    }
    //! Counts a section's graphs the way the caller does: probe until a call fails.
    int probe(int j, int code)
    {
        int n = 0;
        // For the footer, index 0 succeeds and index 1 fails, so n ends at 1; a section without
        // graphs returns 0 at once.
        while (engine.graphType(j, code, n))
            ++n;
        return n;
    }
    PrintEngine engine;
    int job = 0, other = 0;
};

} // namespace

TEST_F(GraphTest, ProbingFindsTheGraphsOfEachSection)
{
    EXPECT_EQ(probe(job, footer), 1);
    // The probe's final, failing call is what leaves NoSuchGraph on the job.
    EXPECT_EQ(engine.errorCode(job), NoSuchGraph); // the probe past the last graph

    EXPECT_FALSE(engine.graphType(job, footer, 1));
    EXPECT_EQ(engine.errorCode(job), NoSuchGraph);
    EXPECT_EQ(probe(job, 4000), 0);
    EXPECT_EQ(engine.errorCode(job), NoSuchGraph);
    // An unknown section gives NoSuchSection, whereas 4000 exists but holds no graph and gives
    // NoSuchGraph.
    EXPECT_FALSE(engine.graphType(job, 6000, 0)); // no such section
    EXPECT_EQ(engine.errorCode(job), NoSuchSection);
    // A negative index and an unknown job id also fail; their error codes are not checked.
    EXPECT_FALSE(engine.graphType(job, footer, -1));
    EXPECT_FALSE(engine.graphType(999, footer, 0));

    int total = 0;
    for (int i = 0; i < engine.sectionCount(job); ++i)
        total += probe(job, engine.sectionCode(job, i));
    // Probing every section must find exactly the graphs that graphCount reports.
    EXPECT_EQ(total, engine.graphCount(job));

    // every family fails the same way at a missing graph
    EXPECT_FALSE(engine.graphOptions(job, 4000, 0));
    EXPECT_FALSE(engine.graphAxes(job, footer, 1));
    EXPECT_FALSE(engine.graphText(job, footer, 1, GraphTitle));
    EXPECT_FALSE(engine.graphFont(job, footer, 1, TitleFont));
    EXPECT_FALSE(engine.setGraphText(job, 4000, 0, GraphTitle, QStringLiteral("x")));
    // Only the last call's error code is checked, so it alone shows which code the setter leaves.
    EXPECT_EQ(engine.errorCode(job), NoSuchGraph);
}

TEST_F(GraphTest, ReadsWhatTheReportHolds)
{
    // The fixture's graph reads back as type 0, subtype 0.
    EXPECT_EQ(engine.graphType(job, footer, 0), (GraphTypeInfo{0, 0}));
    const auto o = engine.graphOptions(job, footer, 0);
    ASSERT_TRUE(o);
    // values() lists the 13 options in record order, the same order GraphOptions::fromValues
    // takes.
    EXPECT_EQ(o->values(), (std::array<int, 13>{0, 1, 3, 32, 0, 2, 1, 2, 1, 2, 4, 1, 0}));
    const auto a = engine.graphAxes(job, footer, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->y.gridLines, 2);
    EXPECT_EQ(a->y.numberFormat, 3);
    EXPECT_EQ(engine.graphText(job, footer, 0, GraphTitle), QStringLiteral("Sales by Region"));
    EXPECT_EQ(engine.graphText(job, footer, 0, GraphYAxisTitle), QStringLiteral("Amount"));
    // A text the graph lacks reads as an empty string rather than a failure.
    EXPECT_EQ(engine.graphText(job, footer, 0, GraphSubtitle), QString()); // no text is an empty answer
    const auto f = engine.graphFont(job, footer, 0, TitleFont);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->face, QStringLiteral("Sans"));
    EXPECT_EQ(f->pointSize, 14);
    EXPECT_EQ(f->weight, 700);
}

TEST_F(GraphTest, TypeAndSubtypeMustAgree)
{
    // Each accepted pair must read back unchanged, so a later pair overwrites the earlier one.
    for (const GraphTypeInfo t : {GraphTypeInfo{345, 72}, GraphTypeInfo{3, 32}, GraphTypeInfo{10, 101}}) {
        EXPECT_TRUE(engine.setGraphType(job, footer, 0, t));
        EXPECT_EQ(engine.graphType(job, footer, 0), t);
    }
    // The failure message names the refused pair.
    for (const GraphTypeInfo t : {GraphTypeInfo{0, 10}, GraphTypeInfo{7, 70}, GraphTypeInfo{3, 0}, GraphTypeInfo{-1, 0}}) {
        EXPECT_FALSE(engine.setGraphType(job, footer, 0, t)) << t.type << "/" << t.subtype;
        EXPECT_EQ(engine.errorCode(job), InvalidValue);
    }
    // After the refusals, the last accepted pair {10, 101} is still stored.
    EXPECT_EQ(engine.graphType(job, footer, 0), (GraphTypeInfo{10, 101})); // refusals changed nothing
    EXPECT_EQ(engine.graphType(other, footer, 0), (GraphTypeInfo{0, 0}));
}

TEST_F(GraphTest, OptionsRoundTripInRecordOrder)
{
    const std::array<int, 13> values{1, 0, 5, 64, 2, 4, 0, 4, 8, 1, 7, 16, -1};
    // Position 0 fills blackAndWhite (1), position 3 fills pieSize (64), position 11 fills
    // viewingAngle (16) and position 12 fills legendLayout (-1).
    GraphOptions o = GraphOptions::fromValues(values);
    EXPECT_EQ(o.blackAndWhite, 1);
    EXPECT_EQ(o.pieSize, 64);
    EXPECT_EQ(o.viewingAngle, 16);
    EXPECT_EQ(o.legendLayout, -1); // no choice is kept
    EXPECT_TRUE(engine.setGraphOptions(job, footer, 0, o));
    EXPECT_EQ(engine.graphOptions(job, footer, 0), o);
    // The stored record holds the same 13 values in the same order as the input array.
    EXPECT_EQ(engine.report(job)->graphs.at(0).options, values);

    GraphOptions bad = o;
    // A markerShape of 9 is refused, and so is a showLegend of -2 below.
    bad.markerShape = 9;
    EXPECT_FALSE(engine.setGraphOptions(job, footer, 0, bad));
    EXPECT_EQ(engine.errorCode(job), InvalidValue);
    bad = o;
    bad.showLegend = -2;
    EXPECT_FALSE(engine.setGraphOptions(job, footer, 0, bad));
    // Neither refused set changed the stored options.
    EXPECT_EQ(engine.graphOptions(job, footer, 0), o);
    EXPECT_NE(engine.graphOptions(other, footer, 0), o);
}

TEST_F(GraphTest, AxesRoundTrip)
{
    GraphAxisInfo axes;
    axes.groupGridLines = 3;
    axes.y = GraphAxis{1, -5, 250.5, 7, false, true, 4, false};
    axes.y2 = GraphAxis{2, 0, 100, 1, true, false, 10, true};
    axes.series = GraphAxis{0, 10, 20, 0, false, true, 2, true};
    EXPECT_TRUE(engine.setGraphAxes(job, footer, 0, axes));
    EXPECT_EQ(engine.graphAxes(job, footer, 0), axes);

    // The unary + turns each captureless lambda into a plain function pointer, so the braced list
    // has a single element type. Each lambda spoils one field of an otherwise valid set.
    for (auto spoil : {+[](GraphAxisInfo &a) { a.groupGridLines = 4; }, +[](GraphAxisInfo &a) { a.groupGridLines = -2; },
                       +[](GraphAxisInfo &a) { a.y2.numberFormat = 8; }, +[](GraphAxisInfo &a) { a.y.gridLines = -2; },
                       +[](GraphAxisInfo &a) { a.series.divisions = 1000001; }, +[](GraphAxisInfo &a) { a.y.max = qInf(); }}) {
        GraphAxisInfo bad = axes;
        spoil(bad);
        EXPECT_FALSE(engine.setGraphAxes(job, footer, 0, bad));
        EXPECT_EQ(engine.errorCode(job), InvalidValue);
    }
    // None of the six refused sets left a trace.
    EXPECT_EQ(engine.graphAxes(job, footer, 0), axes);
    EXPECT_NE(engine.graphAxes(other, footer, 0), axes);
}

TEST_F(GraphTest, AxesTakeTheValuesARunWrites)
{
    // A run writes -1 ("no choice") for grid lines and number formats, and the
    // unit a user typed as divisions, 0 when it was not a number.
    GraphAxisInfo axes;
    // -1 is accepted for grid lines and number formats, and divisions may be 0 or negative.
    axes.groupGridLines = -1;
    axes.y = GraphAxis{-1, 0, 100, -1, true, true, 0, true};
    axes.y2 = GraphAxis{2, 0, 100, 3, true, true, -7, true};
    axes.series = GraphAxis{-1, 0, 100, 0, true, true, 12, true};
    ASSERT_TRUE(engine.setGraphAxes(job, footer, 0, axes)) << engine.errorText(job).toStdString();
    EXPECT_EQ(engine.graphAxes(job, footer, 0), axes);
    const GraphAxisInfo read = engine.graphAxes(job, footer, 0).value();
    // Only a positive division count, here 12, makes an axis divide manually.
    EXPECT_FALSE(read.y.dividesManually()) << "0 divisions divide automatically";
    EXPECT_FALSE(read.y2.dividesManually()) << "fewer than 0 too";
    EXPECT_TRUE(read.series.dividesManually());
}

TEST_F(GraphTest, TextsRoundTrip)
{
    // Gives every kind from GraphTitle to GraphZAxisTitle a distinct text, so any mix-up between
    // kinds shows in the read-back.
    for (int k = GraphTitle; k <= GraphZAxisTitle; ++k)
        EXPECT_TRUE(engine.setGraphText(job, footer, 0, k, QStringLiteral("text %1").arg(k)));
    // Writing an empty text succeeds and clears the earlier text.
    EXPECT_TRUE(engine.setGraphText(job, footer, 0, GraphYAxisTitle, QString())); // empty texts are written too
    for (int k = GraphTitle; k <= GraphZAxisTitle; ++k)
        EXPECT_EQ(engine.graphText(job, footer, 0, k), k == GraphYAxisTitle ? QString() : QStringLiteral("text %1").arg(k));

    // Exactly maxGraphTextLength characters is accepted, and one more is refused.
    EXPECT_TRUE(engine.setGraphText(job, footer, 0, GraphFootnote, QString(PrintEngine::maxGraphTextLength, u'x')));
    EXPECT_FALSE(engine.setGraphText(job, footer, 0, GraphFootnote, QString(PrintEngine::maxGraphTextLength + 1, u'x')));
    EXPECT_EQ(engine.errorCode(job), InvalidValue);
    // Kind 8 is refused for writing, and kind -1 for reading.
    EXPECT_FALSE(engine.setGraphText(job, footer, 0, 8, QString()));
    EXPECT_FALSE(engine.graphText(job, footer, 0, -1));
    EXPECT_EQ(engine.errorCode(job), InvalidValue);
    EXPECT_EQ(engine.graphText(other, footer, 0, GraphTitle), QStringLiteral("Sales by Region"));
}

TEST_F(GraphTest, FontsRoundTrip)
{
    const GraphFont arial{QStringLiteral("Arial"), 0, 0, 10, 255, 700, 0, true, false, false};
    EXPECT_TRUE(engine.setGraphFont(job, footer, 0, DataLabelsFont, arial));
    // A font whose fields are all empty or zero is accepted and reads back as written.
    EXPECT_TRUE(engine.setGraphFont(job, footer, 0, LegendFont, GraphFont{QString(), 0, 0, 0, 0, 0, 0})); // all zeros
    EXPECT_EQ(engine.graphFont(job, footer, 0, DataLabelsFont), arial);
    EXPECT_EQ(engine.graphFont(job, footer, 0, LegendFont), (GraphFont{QString(), 0, 0, 0, 0, 0, 0}));

    GraphFont bad = arial;
    // A face one character over maxGraphFontFace is refused.
    bad.face = QString(PrintEngine::maxGraphFontFace + 1, u'f');
    EXPECT_FALSE(engine.setGraphFont(job, footer, 0, TitleFont, bad));
    EXPECT_EQ(engine.errorCode(job), InvalidValue);
    bad = arial;
    // 0x1000000 is one more than 0xFFFFFF and is refused.
    bad.colour = 0x1000000;
    EXPECT_FALSE(engine.setGraphFont(job, footer, 0, TitleFont, bad));
    EXPECT_FALSE(engine.setGraphFont(job, footer, 0, 8, arial));
    // The refused writes to TitleFont left the fixture's face in place.
    EXPECT_EQ(engine.graphFont(job, footer, 0, TitleFont)->face, QStringLiteral("Sans"));
    EXPECT_NE(engine.graphFont(other, footer, 0, DataLabelsFont), arial);
}
