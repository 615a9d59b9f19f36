/*
 * Tests TcrwCalls, the wrapper around the PE calls, against an in-process pe::PrintEngine with the
 * sales report open as a job. Each wrapped call stores its function name and return code in
 * lastCall. When a call fails, it throws a TcrwException that matches that record, and
 * PEGetErrorCode leaves the record as it was. FaultyCalls overrides the hook behind openJob so a
 * test can throw any exception from inside the open. raised() turns a thrown TcrwException into an
 * optional that a test can compare. The fixture opens the engine before it opens the job through
 * the wrapper.
 */
#include "engine/crwcalls.h"
#include "printengine/reportfixture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

using qv::test::salesReport;

//! Wrappers whose open call can be made to fault.
class FaultyCalls : public TcrwCalls
{
public:
    using TcrwCalls::TcrwCalls;
    // When empty, the open runs unchanged. When set, it runs before the base open, so whatever it
    // throws escapes from inside openJob.
    std::function<void()> fault;

protected:
    int callOpenPrintJob(const QString &path) override
    {
        if (fault)
            fault();
        return TcrwCalls::callOpenPrintJob(path);
    }
};

class CallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // openJob stores the engine's job number in printJob. The assertion after it makes sure
        // later calls do not run against job 0.
        ASSERT_TRUE(pe.openEngine());
        calls.openJob(salesReport());
        ASSERT_NE(calls.printJob, 0);
    }

    //! Runs \a call and answers the record it raised, or nothing.
    template<typename Call>
    std::optional<TcrwException> raised(Call call)
    {
        // Only TcrwException is caught. Any other exception propagates and fails the test.
        try {
            call();
        } catch (const TcrwException &e) {
            return e;
        }
        return std::nullopt;
    }

    pe::PrintEngine pe;
    // Members are built in declaration order, so pe exists before the wrapper is constructed on
    // it.
    FaultyCalls calls{pe};
};

} // namespace

TEST_F(CallsTest, FailedCallsRaiseACopyOfTheLastCallRecord)
{
    using pe::SortDirection;
    // Each call gets an argument the sales report cannot satisfy, such as an unknown formula name,
    // section code, index or parameter name, so the engine fails it.
    const struct
    {
        const char *function;
        std::function<void(TcrwCalls &)> call;
    } failing[] = {
        {"PESetFormula", [](TcrwCalls &c) { c.PESetFormula(u"No Such Formula"_s, u"1"_s); }},
        {"PEGetSectionCode", [](TcrwCalls &c) { c.PEGetSectionCode(999); }},
        {"PEGetSectionFormat", [](TcrwCalls &c) { c.PEGetSectionFormat(7777); }},
        {"PEGetGroupOptions", [](TcrwCalls &c) { c.PEGetGroupOptions(99); }},
        {"PESetNthSortField", [](TcrwCalls &c) { c.PESetNthSortField(0, u""_s, SortDirection::Ascending); }},
        {"PEGetGraphTypeInfo", [](TcrwCalls &c) { c.PEGetGraphTypeInfo(1000, 50); }},
        {"PEGetNthTableLocation", [](TcrwCalls &c) { c.PEGetNthTableLocation(50); }},
        {"PEGetNthParameterField", [](TcrwCalls &c) { c.PEGetNthParameterField(99); }},
        {"PEGetParameterValueInfo", [](TcrwCalls &c) { c.PEGetParameterValueInfo(u"nobody"_s, u""_s); }},
        {"PEGetNParameterDefaultValues", [](TcrwCalls &c) { c.PEGetNParameterDefaultValues(u"nobody"_s, u""_s); }},
    };
    // For each failing call, the exception must equal lastCall in function and code, carry code 0
    // or -1 and no detail text, and leave an engine error code set. Reading that error code must
    // not overwrite lastCall.
    for (const auto &row : failing) {
        const auto e = raised([&] { row.call(calls); });
        ASSERT_TRUE(e) << row.function;
        EXPECT_EQ(e->function, QLatin1String(row.function));
        EXPECT_EQ(e->function, calls.lastCall.function);
        EXPECT_EQ(e->code, calls.lastCall.code);
        EXPECT_TRUE(e->code == 0 || e->code == -1) << row.function << " " << e->code;
        EXPECT_TRUE(e->detail.isEmpty());
        EXPECT_EQ(e->helpContext, 70140);
        EXPECT_NE(calls.PEGetErrorCode(), 0) << row.function;
        EXPECT_EQ(calls.lastCall.function, QLatin1String(row.function)) << "the error calls leave the record alone";
    }
}

TEST_F(CallsTest, CountsRaiseOnMinusOneAndSucceedOtherwise)
{
    // A successful count is stored as the code in lastCall, so the record equals the count itself.
    EXPECT_GT(calls.PEGetNSections(), 0);
    EXPECT_EQ(calls.lastCall.function, u"PEGetNSections"_s);
    EXPECT_EQ(calls.lastCall.code, calls.PEGetNSections());
    EXPECT_GE(calls.PEGetNGroups(), 0);
    EXPECT_GE(calls.PEGetNTables(), 1);
    EXPECT_GE(calls.PEGetNParameterFields(), 0);

    const std::uint16_t job = calls.printJob;
    // A job number the engine never issued makes the count return -1. That is the value counts
    // treat as failure, and the engine reports UnknownJob.
    calls.printJob = 4321; // no such job
    const auto e = raised([&] { calls.PEGetNTables(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, -1);
    EXPECT_EQ(calls.PEGetErrorCode(), pe::UnknownJob);
    // Restored so the rest of the fixture's work uses the real job again.
    calls.printJob = job;
}

TEST_F(CallsTest, CallsThatNeverRaise)
{
    // A missing formula (510) answers nothing.
    EXPECT_FALSE(raised([&] { EXPECT_FALSE(calls.PEGetFormula(u"No Such Formula"_s)); }));
    EXPECT_EQ(calls.lastCall.function, u"PEGetFormula"_s);
    EXPECT_EQ(calls.lastCall.code, 0);
    EXPECT_TRUE(calls.PEGetFormula(u"Quorvel Ini"_s).has_value());

    // A table index past the report's tables answers false instead of raising, but it still
    // updates lastCall.
    EXPECT_FALSE(raised([&] { EXPECT_FALSE(calls.PETestNthTableConnectivity(49)); }));
    EXPECT_EQ(calls.lastCall.function, u"PETestNthTableConnectivity"_s);

    // Counting graphs ends at the first failure.
    int graphs = 0;
    // countGraphs stops at the first failing graph query. Summed over every section's code, it
    // must match the engine's own graph count. An unknown section code gives 0.
    for (int i = 0; i < calls.PEGetNSections(); ++i)
        graphs += calls.countGraphs(calls.PEGetSectionCode(i));
    EXPECT_EQ(graphs, pe.graphCount(calls.printJob));
    EXPECT_EQ(calls.countGraphs(7777), 0);

    const std::uint16_t job = calls.printJob;
    // Against an unknown job, the status reads None and the cancel returns quietly. Neither call
    // raises.
    calls.printJob = 4321;
    EXPECT_FALSE(raised([&] {
        EXPECT_EQ(calls.PEGetJobStatus(), pe::JobStatus::None);
        calls.PECancelPrintJob();
    }));
    calls.printJob = job;
}

TEST_F(CallsTest, CloseJobCancelsClosesAndForgetsTheJob)
{
    const int job = calls.printJob;
    // closeJob cancels the job, closes it and zeroes printJob. Called again with no job, it still
    // answers true.
    EXPECT_TRUE(calls.closeJob());
    EXPECT_EQ(calls.printJob, 0);
    EXPECT_FALSE(pe.jobs().contains(job));
    EXPECT_TRUE(calls.closeJob());

    calls.openJob(salesReport());
    // Closing the job behind the wrapper's back makes the wrapper's own close fail. It answers
    // false but still clears printJob.
    pe.closeJob(calls.printJob); // gone already: the close fails quietly
    EXPECT_FALSE(calls.closeJob());
    EXPECT_EQ(calls.printJob, 0);
}

TEST_F(CallsTest, OpeningAJobNamesFaultsAndRaisesItsOwnRecord)
{
    calls.closeJob();
    // A marker set here lets the test check at the end that opening never writes lastCall.
    calls.lastCall.function = u"Earlier"_s;
    const struct
    {
        std::function<void()> fault;
        const char *name;
    } faults[] = {
        {[] { throw std::domain_error("bad float"); }, "Invalid Operation"},
        {[] { throw std::overflow_error("overflow"); }, "Invalid Operation"},
        {[] { throw std::runtime_error("boom"); }, "Unknown Error"},
        {[] { throw 7; }, "Unknown Error"},
    };
    for (const auto &row : faults) {
        calls.fault = row.fault;
        const auto e = raised([&] { calls.openJob(salesReport()); });
        ASSERT_TRUE(e) << row.name;
        EXPECT_EQ(e->function, u"PEOpenPrintJob"_s);
        EXPECT_EQ(e->code, 998);
        EXPECT_EQ(e->detail, u"Print Engine Internal Error\n"_s + QLatin1String(row.name)
                                 + u"\nUnable to open report\n\nSee help for possible causes"_s);
        EXPECT_EQ(calls.printJob, 0);
    }
    // Cleared so the following opens reach the engine untouched.
    calls.fault = nullptr;

    // A path to a file that does not exist fails inside the engine, with code 0 and no detail. No
    // job came into being, so job 0 holds the error.
    const auto e = raised([&] { calls.openJob(test::scratchDir() + u"/none.rpt"_s); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 0);
    EXPECT_TRUE(e->detail.isEmpty());
    EXPECT_EQ(calls.printJob, 0);
    EXPECT_EQ(calls.PEGetErrorCode(), pe::CannotOpenReport) << "job 0 holds the failed open";
    EXPECT_EQ(calls.lastCall.function, u"Earlier"_s) << "the open keeps its own record";

    // A later successful open returns a positive job number, and printJob becomes the newest job
    // the engine lists.
    EXPECT_GT(calls.openJob(salesReport()), 0);
    EXPECT_EQ(calls.printJob, pe.jobs().constLast());
}

TEST_F(CallsTest, TextsComeThroughAScratchBufferThatNeverShrinks)
{
    // 500 copies of the six characters "x" + plus the closing term give 3005 characters, enough to
    // make the scratch buffer grow.
    const QString longText = u"\"x\" + "_s.repeated(500) + u"\"end\""_s;
    calls.PESetFormula(u"Quorvel Ini"_s, longText);
    EXPECT_EQ(*calls.PEGetFormula(u"Quorvel Ini"_s), longText);
    // The capacity after the long text is the high-water mark. Reading a short formula afterwards
    // must leave it unchanged.
    const qsizetype grown = calls.scratchCapacity();
    EXPECT_GE(grown, longText.size());
    calls.PESetFormula(u"Quorvel Ini"_s, u"\"short\""_s);
    EXPECT_EQ(*calls.PEGetFormula(u"Quorvel Ini"_s), u"\"short\""_s);
    EXPECT_EQ(calls.scratchCapacity(), grown);
    // An empty handle name yields an empty string.
    EXPECT_EQ(calls.PEGetHandleString(QString()), QString());
}

TEST_F(CallsTest, FormulaChecksRaiseOnlyForFormulas)
{
    // Net, as the report has it, checks clean: PECheckFormula records 1 and does not raise.
    EXPECT_FALSE(raised([&] { calls.PECheckFormula(u"Net"_s); }));
    EXPECT_EQ(calls.lastCall.function, u"PECheckFormula"_s);
    EXPECT_EQ(calls.lastCall.code, 1);

    // After an incomplete formula, the check raises with code 0, and the engine keeps an error
    // text describing it.
    calls.PESetFormula(u"Net"_s, u"1 + "_s);
    const auto e = raised([&] { calls.PECheckFormula(u"Net"_s); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 0);
    EXPECT_FALSE(calls.PEGetErrorText().isEmpty());

    // Selection formulas behave differently. An invalid one makes the check return false without
    // raising, with the engine error set. An empty one passes.
    calls.PESetSelectionFormula(u"{Orders.Amount} +"_s);
    EXPECT_FALSE(raised([&] { EXPECT_FALSE(calls.PECheckSelectionFormula()); }));
    EXPECT_EQ(calls.lastCall.function, u"PECheckSelectionFormula"_s);
    EXPECT_NE(calls.PEGetErrorCode(), 0);
    calls.PESetSelectionFormula(u""_s);
    EXPECT_TRUE(calls.PECheckSelectionFormula());

    // The group selection check follows the same rule: a text that is no condition gives false,
    // not an exception.
    calls.PESetGroupSelectionFormula(u"\"not a condition\""_s);
    EXPECT_FALSE(raised([&] { EXPECT_FALSE(calls.PECheckGroupSelectionFormula()); }));
    EXPECT_EQ(calls.lastCall.function, u"PECheckGroupSelectionFormula"_s);
}
