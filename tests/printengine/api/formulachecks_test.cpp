// The engine's formula checks and the formulas it compiles for a run.
#include "printengine/formula/formulatestsupport.h"

#include "printengine/api/printengine.h"
#include "printengine/formula/formulasql.h"
#include "printengine/reportfixture.h"

#include <gtest/gtest.h>

using namespace qv::pe;
using namespace qv::pe::test;

namespace {

// Each test opens the engine and a job on the sales report. openJob returns a positive job number,
// and errorText(0) holds the reason when it does not.
class FormulaChecks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.openEngine());
        job = engine.openJob(qv::test::salesReport());
        ASSERT_GT(job, 0) << engine.errorText(0).toStdString();
    }
    PrintEngine engine;
    int job = 0;
};

} // namespace

TEST_F(FormulaChecks, CheckFormula)
{
    // A formula can be named plainly, as {@name} or as @name, and each of these three forms finds
    // it.
    EXPECT_TRUE(engine.checkFormula(job, QStringLiteral("Net")));
    EXPECT_TRUE(engine.checkFormula(job, QStringLiteral("{@Date Header}")));
    EXPECT_TRUE(engine.checkFormula(job, QStringLiteral("@Date Range")));

    ASSERT_TRUE(engine.setFormula(job, QStringLiteral("Net"), QStringLiteral("{Orders.Amount} / ")));
    EXPECT_FALSE(engine.checkFormula(job, QStringLiteral("Net")));
    EXPECT_EQ(engine.errorCode(job), FormulaSyntaxError);
    // The formula is 18 characters long, so character 19 lies just past its end, where the value
    // after "/" is missing.
    EXPECT_EQ(engine.errorText(job), QStringLiteral("The formula ends where a value is expected. At character 19: the end of the formula."));

    // An unknown name fails with FormulaNotFound rather than with a syntax error.
    EXPECT_FALSE(engine.checkFormula(job, QStringLiteral("Nope")));
    EXPECT_EQ(engine.errorCode(job), FormulaNotFound);

    // The initialization formula as scratch: INI text fails, declarations and code pass.
    EXPECT_FALSE(engine.checkFormula(job, QStringLiteral("Quorvel Ini")));
    EXPECT_EQ(engine.errorCode(job), FormulaSyntaxError);
    // Variable declarations, and code following BeforeReadingRecords, are accepted in this
    // formula.
    ASSERT_TRUE(engine.setFormula(job, QStringLiteral("Quorvel Ini"),
                                  QStringLiteral("BeforeReadingRecords; StringVar qvCoName; DateVar qvFromDate; "
                                                 "NumberVar qvLimit := 10; qvCoName + ToText(qvFromDate)")));
    EXPECT_TRUE(engine.checkFormula(job, QStringLiteral("Quorvel Ini"))) << engine.errorText(job).toStdString();
    // A field reference is not allowed here and fails as an unknown name.
    EXPECT_TRUE(engine.setFormula(job, QStringLiteral("Quorvel Ini"), QStringLiteral("{Orders.Date}")));
    EXPECT_FALSE(engine.checkFormula(job, QStringLiteral("Quorvel Ini")));
    EXPECT_EQ(engine.errorCode(job), FormulaUnknownName);
}

TEST_F(FormulaChecks, TheReportWideCheckSeesEveryFormulaTogether)
{
    // Each formula alone is fine; together they declare one variable with two types.
    ASSERT_TRUE(engine.setFormula(job, QStringLiteral("Net"), QStringLiteral("NumberVar qvShared := 1; qvShared")));
    ASSERT_TRUE(engine.setFormula(job, QStringLiteral("Date Header"), QStringLiteral("StringVar qvShared := 'a'; qvShared")));
    // Checked one at a time, each formula passes; the clash only shows when they are checked
    // together.
    EXPECT_TRUE(engine.checkFormula(job, QStringLiteral("Net")));
    EXPECT_TRUE(engine.checkFormula(job, QStringLiteral("Date Header")));

    // There is one result per requested name, in the order asked, and each carries the plain name
    // even when it was requested as {@Date Header}.
    const std::vector<FormulaCheck> checks = engine.checkFormulas(job, {QStringLiteral("Net"), QStringLiteral("{@Date Header}"),
                                                                        QStringLiteral("Nope")});
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0].name, QStringLiteral("Net"));
    EXPECT_EQ(checks[0].error.code, 0) << checks[0].text.toStdString();
    EXPECT_EQ(checks[1].name, QStringLiteral("Date Header"));
    EXPECT_EQ(checks[1].error.code, FormulaTypeError);
    // The variable name appears in lower case, and the position points at the declaration in the
    // second formula.
    EXPECT_EQ(checks[1].text.toStdString(), "The variable qvshared is declared as a number in @Net and as a string in @Date Header. "
                                            "At character 1: \"StringVar qvShared := 'a'\".");
    EXPECT_EQ(checks[2].error.code, FormulaNotFound);

    // Every formula when none is named, in the report's order.
    const std::vector<FormulaCheck> all = engine.checkFormulas(job);
    // When no names are given, every formula of the report is checked, with one result each.
    ASSERT_EQ(all.size(), size_t(engine.report(job)->formulas.size()));
    // An unknown job gives an empty list rather than a failure code.
    EXPECT_TRUE(engine.checkFormulas(999).empty());
}

TEST_F(FormulaChecks, SelectionChecks)
{
    EXPECT_TRUE(engine.checkSelectionFormula(job)); // {@Date Range}
    EXPECT_TRUE(engine.checkGroupSelectionFormula(job)); // empty
    // The record selection may combine a formula with a field test against a date range.
    ASSERT_TRUE(engine.setSelectionFormula(job, QStringLiteral("( {@Date Range} ) AND ( {Orders.OrderDate} in Date(2000,7,1) to Date(2001,6,30) )")));
    EXPECT_TRUE(engine.checkSelectionFormula(job)) << engine.errorText(job).toStdString();
    ASSERT_TRUE(engine.setSelectionFormula(job, QStringLiteral("{Orders.Amount}")));
    EXPECT_FALSE(engine.checkSelectionFormula(job));
    EXPECT_EQ(engine.errorCode(job), FormulaTypeError);
    // A selection formula must give a boolean, so a currency field on its own is refused and the
    // message names its type.
    EXPECT_EQ(engine.errorText(job),
              QStringLiteral("The formula must give a boolean (TRUE or FALSE), not a currency. At character 1: \"{Orders.Amount}\"."));
    // An empty selection formula is valid.
    ASSERT_TRUE(engine.setSelectionFormula(job, QString()));
    EXPECT_TRUE(engine.checkSelectionFormula(job));

    // Group selection can use Sum and Count over the group formula.
    ASSERT_TRUE(engine.setGroupSelectionFormula(job, QStringLiteral("( Sum({Orders.Amount},{@GroupBy1}) >= 1000 ) AND ( Count ({Orders.OrderId},{@GroupBy1}) in [ 1,2,3 ] )")));
    EXPECT_TRUE(engine.checkGroupSelectionFormula(job)) << engine.errorText(job).toStdString();
    ASSERT_TRUE(engine.setGroupSelectionFormula(job, QStringLiteral("Sum({Orders.Nope}) > 1")));
    EXPECT_FALSE(engine.checkGroupSelectionFormula(job));
    EXPECT_EQ(engine.errorCode(job), FormulaUnknownName);
    EXPECT_FALSE(engine.checkSelectionFormula(999));
}

// Compiling gives one program holding the selection, group and sort formulas, which is evaluated
// against a fake record. A bad group sort summary or a bad selection makes the whole compile fail.
TEST_F(FormulaChecks, CompiledOnceAndEvaluatedPerRecord)
{
    std::unique_ptr<CompiledFormulas> compiled = engine.compileFormulas(job);
    ASSERT_TRUE(compiled) << engine.errorText(job).toStdString();
    FormulaProgram &p = *compiled->program;
    EXPECT_TRUE(compiled->formulas.contains(QStringLiteral("date header")));
    EXPECT_FALSE(compiled->formulas.contains(QStringLiteral("quorvel ini"))); // not printed nor referred to
    // The fake context supplies field values to the compiled program, one record at a time.
    FakeContext context(&p);
    context.set(QStringLiteral("Orders.OrderDate"), FormulaValue::date(QDate(2024, 2, 1)));
    EXPECT_TRUE(p.isTrue(compiled->recordSelection, context)); // >= {?From Date} 2024-01-01
    context.set(QStringLiteral("Orders.OrderDate"), FormulaValue::date(QDate(2023, 12, 31)));
    EXPECT_FALSE(p.isTrue(compiled->recordSelection, context));
    EXPECT_TRUE(p.isTrue(compiled->groupSelection, context)); // empty: every group
    EXPECT_EQ(p.evaluate(compiled->formulas.value(QStringLiteral("date header")), context).text(),
              QStringLiteral("Orders from 2024-01-01"));

    // The selection goes to the database whole: the parameter is a constant of the run.
    const SqlCondition sql = translateSelection(p, compiled->recordSelection, [](const FieldUse &f) { return f.field; });
    EXPECT_EQ(sql.sql, QStringLiteral("OrderDate >= ?"));
    EXPECT_EQ(sql.values, QVariantList{QDate(2024, 1, 1)});
    // complete is true because the whole selection was turned into SQL, leaving nothing to filter
    // afterwards.
    EXPECT_TRUE(sql.complete);

    EXPECT_EQ(compiled->groups.size(), 2);
    EXPECT_EQ(compiled->sortFields.size(), 1);
    context.set(QStringLiteral("Customers.Region"), FormulaValue::string(QStringLiteral("North")));
    EXPECT_EQ(p.evaluate(compiled->groups[0], context).text(), QStringLiteral("North")); // {@GroupBy1}

    // The summaries that order groups are compiled too, and listed for the runner.
    ASSERT_TRUE(engine.setGroupSortField(job, 0, QStringLiteral("Sum({Orders.Amount},{@GroupBy1},\"Monthly\")"), SortDirection::Descending));
    // A change to the sort field only takes effect in a new compile.
    compiled = engine.compileFormulas(job);
    ASSERT_TRUE(compiled) << engine.errorText(job).toStdString();
    ASSERT_EQ(compiled->groupSortFields.size(), 1);
    ASSERT_EQ(compiled->program->summaries().size(), 1u);
    EXPECT_EQ(compiled->program->summaries()[0].groupField, QStringLiteral("{@GroupBy1}"));
    ASSERT_TRUE(engine.setGroupSortField(job, 0, QStringLiteral("Total({Orders.Amount})"), SortDirection::Descending));
    EXPECT_FALSE(engine.compileFormulas(job));
    EXPECT_EQ(engine.errorCode(job), FormulaUnknownName);
    // The message names the group sort field before giving the formula error.
    EXPECT_EQ(engine.errorText(job).toStdString(), "Group sort field Total({Orders.Amount}): The function Total does not exist. "
                                                   "At character 1: \"Total({Orders.Amount})\".");
    // Deleted again so the broken sort field does not affect the selection check below.
    ASSERT_TRUE(engine.deleteGroupSortField(job, 0));

    ASSERT_TRUE(engine.setSelectionFormula(job, QStringLiteral("{Orders.OrderDate} >")));
    EXPECT_FALSE(engine.compileFormulas(job));
    EXPECT_EQ(engine.errorCode(job), FormulaSyntaxError);
}
