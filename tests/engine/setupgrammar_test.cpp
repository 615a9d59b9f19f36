// The grammar of setup values on the sales report fixture: list formulas,
// name splitting, references to formulas and formula sections, flags.

#include "engine/tcrwengine.h"
#include "enginefixture.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;
using test::del;
using test::joined;

namespace {



//! The sales report with a formula section [Dates] and a group section.
QString report()
{
    static const QString path = test::salesReportWithIni(u"grammar.rpt"_s,
                                                         u"[Report]\n[Dates]\n{Orders.OrderDate} // Order date\n"_s);
    return path;
}

} // namespace

// Each case opens the report afresh and runs parseList once, so the log and ok flag reflect only
// that text. A name follows "//" and stops at the next "//". With no name, the field without
// braces is used, or the formula name without "{@". Summary lines come back as a number, a comma
// and the field, for example "Sum ({Orders.Amount})" gives "1,{Orders.Amount}". The fourth case
// shows that comment lines, blank lines, CRLF, indentation and a trailing ";" are dropped, and its
// two items are joined.
TEST(SetupGrammar, ListLinesGiveItemsAndNames)
{
    // Fields per case: the text given to parseList, the summary flag passed as its last argument,
    // the expected field and name lists (joined when there are several lines), and whether the
    // syntax error should be logged.
    struct Case
    {
        QString text;
        bool summary;
        QString fields, names;
        bool rejected;
    } cases[] = {
        {u"{Orders.OrderDate} // Order date"_s, false, u"{Orders.OrderDate}"_s, u"Order date"_s, false},
        {u"{Orders.OrderDate}"_s, false, u"{Orders.OrderDate}"_s, u"Orders.OrderDate"_s, false},
        {u"{@Net}"_s, false, u"{@Net}"_s, u"Net"_s, false},
        {u"// comment\r\n\r\n  {@Net};  \n{Customers.Name}//Customer"_s, false, joined({u"{@Net}"_s, u"{Customers.Name}"_s}),
         joined({u"Net"_s, u"Customer"_s}), false},
        {u"{x}//y"_s, false, {}, {}, true},
        // A name ends at a further "//", as the stored setup reads it back.
        {u"{Orders.Amount} // Amount // before tax"_s, false, u"{Orders.Amount}"_s, u"Amount"_s, false},
        {u"{Orders.Amount} // // none"_s, false, u"{Orders.Amount}"_s, u"Orders.Amount"_s, false},
        {u"{Orders.Nothing}"_s, false, {}, {}, true},
        {u"Sum ({Orders.Amount}) // Total"_s, true, u"1,{Orders.Amount}"_s, u"Total"_s, false},
        {u"PopulationStdDev({Orders.Amount})"_s, true, u"10,{Orders.Amount}"_s, u"PopulationStdDev({Orders.Amount})"_s, false},
        {u"Total({Orders.Amount})"_s, true, {}, {}, true},
        {u"Summary({Orders.Amount})"_s, true, {}, {}, true},
        {u"Sum (1)"_s, true, {}, {}, true},
    };
    for (const Case &c : cases) {
        QString fields, names;
        // withOpenReport runs the lambda on an engine with the report open and returns that
        // engine, so its log and ok flag can still be read after the call.
        auto engine = test::withOpenReport(report(), [&](TcrwEngine &e) { e.parseList(c.text, fields, names, c.summary); });
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(names, c.names);
        const QString log = engine->progressLog->text();
        // The error heading and "\tOk" must be mutually exclusive: a rejected text never logs Ok,
        // and an accepted one never logs the heading.
        EXPECT_EQ(log.contains(u"\tError: lines must be in valid report syntax"_s), c.rejected) << log.toStdString();
        EXPECT_EQ(log.contains(u"\tOk"_s), !c.rejected) << log.toStdString();
        // engine->ok must agree with the log: it is false exactly in the rejected cases.
        EXPECT_EQ(engine->ok, !c.rejected);
    }
}

// Two bad lines around one good line: the heading appears once, each bad line is named on its own
// tab-indented "Rejected" line, and the good item is still collected.
TEST(SetupGrammar, RejectedLinesAreNamedEachAndTheHeadingOnce)
{
    QString fields, names;
    auto engine = test::withOpenReport(report(), [&](TcrwEngine &e) {
        e.parseList(u"{x}//y\n{@Net}\nnonsense +"_s, fields, names, false);
    });
    const QString log = engine->progressLog->text();
    EXPECT_EQ(log.count(u"lines must be in valid report syntax"_s), 1);
    EXPECT_TRUE(log.contains(u"\tRejected '{x}//y'"_s));
    EXPECT_TRUE(log.contains(u"\tRejected 'nonsense +'"_s));
    EXPECT_EQ(fields, u"{@Net}"_s);
}

TEST(SetupGrammar, SplitNames)
{
    QString first, second;
    // With the last argument true, the part up to "^" is dropped from the first name, and the text
    // after "~~" becomes the second.
    TcrwEngine::splitNames(u"A^Name~~{@f}"_s, first, second, true);
    EXPECT_EQ(first, u"Name"_s);
    EXPECT_EQ(second, u"{@f}"_s);
    // With false, "A^B" keeps its caret, and trailing spaces before "~~" are trimmed. The empty
    // middle line gives an empty entry in both outputs, so the two lists stay aligned line by
    // line.
    TcrwEngine::splitNames(joined({u"Region  "_s, {}, u"A^B ~~{@g}"_s}), first, second, false);
    EXPECT_EQ(first, joined({u"Region"_s, u"A^B"_s}));
    EXPECT_EQ(second, joined({QString(), u"{@g}"_s}));
}

// resolveRef accepts "{@formula}" or "[section]" when the report has it. On failure it logs an
// error naming the reference and adds the "what" text with its first letter lowered. An empty
// value logs "Must be present" when RefMandatory is set. Otherwise it logs "Not found:" with the
// "what" text, or nothing when "what" is empty.
TEST(SetupGrammar, References)
{
    struct Case
    {
        QString value, what;
        int flags;
        bool valid;
        QString logged; // a line of the log, or empty when nothing is logged
    } cases[] = {
        {u"{@Net}"_s, {}, 0, true, {}},
        {u"[Dates]"_s, {}, 0, true, {}},
        {u"{@Gross}"_s, u"Detail sorting is disabled"_s, 0, false, u"\tError: @Gross not found - detail sorting is disabled"_s},
        {u"[Missing]"_s, u"Dates must be there"_s, 0, false, u"\tError: [Missing] not found - dates must be there"_s},
        {u"[Dates]"_s, {}, TcrwEngine::RefFormulaOnly, false, u"\tError: Must be formula ie. '{@formula}'"_s},
        {u"Net"_s, {}, 0, false, u"\tError: Must be formula or section ie. '{@formula}' or '[section]'"_s},
        {QString(), u"must be present"_s, TcrwEngine::RefMandatory, false, u"\tError: Must be present"_s},
        {QString(), u"naming disabled"_s, 0, false, u"\tNot found: Naming disabled"_s},
        {QString(), {}, TcrwEngine::RefMandatory, false, u"\tError: Must be present"_s},
        {QString(), {}, 0, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        bool valid = false;
        QString scratch;
        auto engine = test::withOpenReport(report(), [&](TcrwEngine &e) {
            // The log is given a blank line first, so cases that expect no output are checked by
            // trimming to empty.
            e.progressLog->addLine({}, {}, false, 0, 0, 0, true, false);
            valid = e.resolveRef(c.value, c.what, c.flags);
            // scratch is copied out while the engine is open. It holds the resolved text: the
            // section's lines ending in CRLF, or the formula's code.
            scratch = e.scratch;
        });
        EXPECT_EQ(valid, c.valid);
        const QString log = engine->progressLog->text();
        if (c.logged.isEmpty()) {
            EXPECT_EQ(log.trimmed(), QString()) << log.toStdString();
        } else {
            EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
        }
        // Only a resolved [Dates] is checked, because the RefFormulaOnly case rejects the same
        // value.
        if (c.value == u"[Dates]"_s && valid) {
            EXPECT_EQ(scratch, u"{Orders.OrderDate} // Order date\r\n"_s);
        }
        if (c.value == u"{@Net}"_s) {
            EXPECT_TRUE(scratch.contains(u"{Orders.Amount} / 1.2"_s));
        }
    }
}

// parseFlag accepts y or n in either case, and 1 or 0. An empty value logs "Not found" and yields
// the default. "yes" is rejected with an error, and that case expects false.
TEST(SetupGrammar, Flags)
{
    struct Case
    {
        QString value;
        bool defaultValue, result;
        QString logged;
    } cases[] = {
        {u"y"_s, false, true, u"\tOk: date selection enabled"_s},
        {u"N"_s, true, false, u"\tOk: date selection disabled"_s},
        {u"1"_s, false, true, u"\tOk: date selection enabled"_s},
        {QString(), true, true, u"\tNot found: date selection enabled"_s},
        {QString(), false, false, u"\tNot found: date selection disabled"_s},
        {u"yes"_s, false, false, u"\tError: date selection must be '1/0' or 'y/n'"_s},
    };
    for (const Case &c : cases) {
        // result starts as the opposite of the expected value, so the check fails if parseFlag
        // never runs.
        bool result = !c.result;
        auto engine = test::withOpenReport(report(), [&](TcrwEngine &e) {
            result = e.parseFlag(c.value, u"date selection"_s, c.defaultValue);
        });
        EXPECT_EQ(result, c.result) << c.value.toStdString();
        EXPECT_TRUE(engine->progressLog->text().contains(c.logged)) << engine->progressLog->text().toStdString();
    }
}

// checkCode compiles the text against the open report. A complete expression passes, and an
// incomplete one fails with a non-empty error. With hasIniFormula cleared, even "1" fails, and
// error ends up holding that refusal because it is the last call. None of this changes the
// engine's status.
TEST(SetupGrammar, CheckingCodeNeedsTheInitializationFormula)
{
    QString error;
    bool checked = false;
    auto engine = test::withOpenReport(report(), [&](TcrwEngine &e) {
        checked = e.checkCode(u"{Orders.Amount} > 5"_s, false, error);
        EXPECT_FALSE(e.checkCode(u"{Orders.Amount} >"_s, false, error));
        EXPECT_FALSE(error.isEmpty());
        e.hasIniFormula = false;
        EXPECT_FALSE(e.checkCode(u"1"_s, false, error));
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(error, u"Cannot check as '{@Quorvel Ini}' is not present"_s);
    EXPECT_EQ(engine->status, u"CrwEngine: All ok"_s);
}
