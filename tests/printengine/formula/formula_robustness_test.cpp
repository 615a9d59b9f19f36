// Hostile formula texts never crash, hang or overflow the stack: each gives
// an error code and a text.
#include "formulatestsupport.h"

#include "printengine/formula/formulaparser.h"

#include <gtest/gtest.h>

#include <random>

using namespace qv::pe;
using namespace qv::pe::test;

namespace {

// The reserve keeps 100,000 appends from growing the string again and again.
QString repeated(const QString &piece, int times)
{
    QString s;
    s.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

//! Compiles \a text; when it compiles it is evaluated too. Returns the error code (0 when none).
int tryText(const QString &text)
{
    // Each text gets a fresh program built on the shared test report, so one text's errors or
    // variables cannot affect the next.
    FormulaProgram program(formulaReport());
    const int f = program.compileText(text, QStringLiteral("corpus"));
    // A negative index means the compile failed; its text must not be empty and its code must lie
    // between FormulaSyntaxError and FormulaRuntimeError, which relies on the codes running in
    // that order.
    if (f < 0) {
        EXPECT_FALSE(program.errorText().isEmpty());
        EXPECT_GE(program.error().code, FormulaSyntaxError);
        EXPECT_LE(program.error().code, FormulaRuntimeError);
        return program.error().code;
    }
    // Evaluation can set an error even when the compile succeeded, so the error code is read after
    // evaluation; it stays 0 when both steps succeed.
    FakeContext context(&program);
    program.evaluate(f, context);
    return program.error().code;
}

} // namespace

TEST(FormulaRobustness, CorpusOfNastyInputs)
{
    // Far beyond every nesting limit below, so each deep text must be refused at the limit rather
    // than nested all the way down.
    const int n = 100000;
    // Each pair is a text and the error code expected after compile and evaluation. "1;" repeated
    // stays 0 because statements follow one another rather than nest. A chain of 999 "+1" passes
    // and 1000 is too complex; 199 parentheses pass and 201 fail. Number literals that are too
    // long or too large give a syntax error, and dates pushed out of range give a type or runtime
    // error.
    const std::vector<std::pair<QString, int>> corpus = {
        {repeated(QStringLiteral("("), n), FormulaTooComplex},
        {repeated(QStringLiteral("("), n) + QStringLiteral("1") + repeated(QStringLiteral(")"), n), FormulaTooComplex},
        {repeated(QStringLiteral(")"), n), FormulaSyntaxError},
        {repeated(QStringLiteral("["), n), FormulaTooComplex},
        {repeated(QStringLiteral("NOT "), n) + QStringLiteral("TRUE"), FormulaTooComplex},
        {repeated(QStringLiteral("-"), n) + QStringLiteral("1"), FormulaTooComplex},
        {repeated(QStringLiteral("if TRUE then "), n) + QStringLiteral("1"), FormulaTooComplex},
        {repeated(QStringLiteral("Abs("), n), FormulaTooComplex},
        {QStringLiteral("1") + repeated(QStringLiteral("+1"), n), FormulaTooComplex},
        {QStringLiteral("2") + repeated(QStringLiteral("^2"), n), FormulaTooComplex},
        {QStringLiteral("NumberVar array a := [1]; a") + repeated(QStringLiteral("[1]"), n), FormulaTooComplex},
        {repeated(QStringLiteral("1;"), n), 0},
        // Just inside the limits: checked and evaluated through deep trees.
        {QStringLiteral("{Orders.Amount}") + repeated(QStringLiteral("+1"), 990), 0},
        {QStringLiteral("1") + repeated(QStringLiteral("+1"), 990), 0},
        {QStringLiteral("1") + repeated(QStringLiteral("+1"), 999), 0},
        {QStringLiteral("1") + repeated(QStringLiteral("+1"), 1000), FormulaTooComplex},
        {QStringLiteral("0.") + repeated(QStringLiteral("0"), 400) + QStringLiteral("1"), FormulaSyntaxError},
        {repeated(QStringLiteral("("), 199) + QStringLiteral("{Orders.Amount}") + repeated(QStringLiteral(")"), 199), 0},
        {repeated(QStringLiteral("NOT "), 199) + QStringLiteral("{Orders.Paid}"), 0},
        {repeated(QStringLiteral("("), 201) + QStringLiteral("1") + repeated(QStringLiteral(")"), 201), FormulaTooComplex},
        {repeated(QStringLiteral("9"), 400), FormulaSyntaxError},
        {QStringLiteral("1e999"), FormulaSyntaxError},
        {QStringLiteral("\"") + repeated(QStringLiteral("x"), n), FormulaSyntaxError},
        {QStringLiteral("'") + repeated(QStringLiteral("''"), n), FormulaSyntaxError},
        {QStringLiteral("{") + repeated(QStringLiteral("x"), n), FormulaSyntaxError},
        {QStringLiteral("#2000-01-01"), FormulaSyntaxError},
        {QStringLiteral("#2000-13-45#"), FormulaSyntaxError},
        {QStringLiteral("Nope(1, 2)"), FormulaUnknownName},
        {QString(QChar(0)), FormulaSyntaxError},
        {QStringLiteral("1 +") + QChar(0) + QStringLiteral("2"), FormulaSyntaxError},
        {QString(QChar(0xD800)) + QStringLiteral("1"), FormulaSyntaxError},
        {QStringLiteral("\"") + QChar(0xDC00) + QStringLiteral("\""), 0},
        {QStringLiteral(""), 0},
        {QStringLiteral(";;;"), 0},
        {QStringLiteral("()"), FormulaSyntaxError},
        {QStringLiteral("[]"), FormulaTypeError},
        {QStringLiteral("Date(99999999999,1,1)"), FormulaTypeError},
        {QStringLiteral("Left('abc', -99999999999)"), FormulaTypeError},
        {QStringLiteral("ToText(1, 99999)"), 0},
        {QStringLiteral("Round(1.5, -400)"), 0},
        {QStringLiteral("10 ^ 400"), FormulaTypeError},
        {QStringLiteral("DateAdd('yyyy', 999999999, Date(2000,1,1))"), FormulaTypeError},
        {QStringLiteral("DateAdd('q', 900000000, Date(2000,1,1))"), FormulaTypeError},
        {QStringLiteral("DateAdd('s', -999999999, DateTime(1,1,1,0,0,0))"), FormulaTypeError},
        {QStringLiteral("DateAdd('yyyy', 7999, Date(2000,1,1))"), 0},
        {QStringLiteral("Mid('abc', 0)"), FormulaTypeError},
        {QStringLiteral("Date(2000,1,1) + ") + repeated(QStringLiteral("9"), 300), FormulaTypeError},
        {QStringLiteral("DateTime(2000,1,1,0,0,0) - 1") + repeated(QStringLiteral("0"), 30), FormulaTypeError},
        {QStringLiteral("DateVar d := Date(2000,1,1); d - 1") + repeated(QStringLiteral("0"), 30), FormulaRuntimeError},
        {QStringLiteral("Year(DateAdd('yyyy', 999999999, Date(2000,1,1)))"), FormulaTypeError},
        // Overflow to infinity or NaN is an error wherever a number is computed.
        {QStringLiteral("NumberVar b := 1") + repeated(QStringLiteral("0"), 300)
             + QStringLiteral("; NumberVar array a := [1,2]; a[(b*b)-(b*b)]"), FormulaRuntimeError},
        {QStringLiteral("NumberVar b := 1") + repeated(QStringLiteral("0"), 300)
             + QStringLiteral("; NumberVar n := (b*b)-(b*b); Date(n,1,1)"), FormulaRuntimeError},
        {QStringLiteral("NumberVar b := 1") + repeated(QStringLiteral("0"), 300) + QStringLiteral("; ToText(b*b)"),
         FormulaRuntimeError},
        {QStringLiteral("Round(1") + repeated(QStringLiteral("0"), 300) + QStringLiteral(", 15)"), 0},
        // Texts stay bounded.
        {QStringLiteral("StringVar s := \"aaaaaaaaaa\"; ") + repeated(QStringLiteral("s := s + s; "), 32) + QStringLiteral("s"),
         FormulaRuntimeError},
        {QStringLiteral("StringVar s := \"aaaaaaaaaa\"; ") + repeated(QStringLiteral("s := s & s; "), 32) + QStringLiteral("s"),
         FormulaRuntimeError},
        {QStringLiteral("StringVar s := \"") + repeated(QStringLiteral("a"), 300)
             + QStringLiteral("\"; Replace(Replace(Replace(Replace(s,\"a\",s),\"a\",s),\"a\",s),\"a\",s)"),
         FormulaRuntimeError},
    };
    // Only the first 60 characters go into a failure message, so a 100,000-character text cannot
    // flood the log.
    for (const auto &[text, code] : corpus)
        EXPECT_EQ(tryText(text), code) << text.left(60).toStdString();
}

// Checks that nesting is counted across formula references, not only within one formula.
TEST(FormulaRobustness, ChainsOfFormulaReferencesAreBoundedAsAWhole)
{
    // Each formula is just inside the limit for one tree; referring to each
    // other they would add up to a stack overflow.
    for (const bool compileFirst : {false, true}) {
        ReportDefinition report = formulaReport();
        // Four formulas of 600 operators each: each is under the 999 that one formula may have,
        // but a chain of references through all of them adds up to about 2,400.
        const int chain = 4;
        for (int i = 0; i < chain; ++i)
            report.formulas.append({QStringLiteral("F%1").arg(i),
                                    (i + 1 < chain ? QStringLiteral("{@F%1}").arg(i + 1) : QStringLiteral("1"))
                                        + repeated(QStringLiteral("+1"), 600)});
        FormulaProgram program(report);
        // Compiling F3, F2 and F1 first means F0 meets references that are already compiled; it
        // must still be refused, so a cached formula's depth counts too.
        if (compileFirst) // the referenced formulas are compiled already, from the far end
            for (int i = chain - 1; i > 0; --i)
                program.compileFormula(QStringLiteral("F%1").arg(i));
        EXPECT_LT(program.compileFormula(QStringLiteral("F0")), 0);
        EXPECT_EQ(program.error().code, FormulaTooComplex) << program.errorText().toStdString();
        EXPECT_TRUE(program.errorText().contains(QStringLiteral("nested too deeply"))) << program.errorText().toStdString();
    }
    {   // An error met again names the same text and position.
        ReportDefinition report = formulaReport();
        report.formulas.append({QStringLiteral("Outer"), QStringLiteral("{@Inner} + 1")});
        report.formulas.append({QStringLiteral("Inner"), QStringLiteral("2 * (3 + ")});
        FormulaProgram program(report);
        EXPECT_LT(program.compileFormula(QStringLiteral("Outer")), 0);
        const QString first = program.errorText();
        EXPECT_TRUE(first.contains(QStringLiteral("@Inner"))) << first.toStdString();
        EXPECT_LT(program.compileFormula(QStringLiteral("Outer")), 0);
        EXPECT_EQ(program.errorText(), first);
    }
    // A short chain of ordinary formulas is fine.
    ReportDefinition report = formulaReport();
    report.formulas.append({QStringLiteral("A"), QStringLiteral("{@B} + 1")});
    report.formulas.append({QStringLiteral("B"), QStringLiteral("{@C} + 1")});
    report.formulas.append({QStringLiteral("C"), QStringLiteral("1") + repeated(QStringLiteral("+1"), 500)});
    FormulaProgram program(report);
    const int a = program.compileFormula(QStringLiteral("A"));
    ASSERT_GE(a, 0) << program.errorText().toStdString();
}

// Checks two length limits: one on a single formula's text and one on the texts of all the
// formulas in a program together.
TEST(FormulaRobustness, TheTextAProgramParsesIsBounded)
{
    // Trees take about a hundred times their text: one formula, and all the
    // formulas of a program together, are refused past their limits.
    const QString statement = QStringLiteral("x := x + 1;");
    // "NumberVar x := 0;" has 17 characters and the statement has 11, so the text gets as many
    // whole statements as fit in maxFormulaChars. If that limit were 1000, there would be 983 / 11
    // = 89 statements and 996 characters; one more statement makes 1007, past the limit.
    const QString justInside = QStringLiteral("NumberVar x := 0;")
                             + repeated(statement, int((FormulaProgram::maxFormulaChars - 17) / statement.size()));
    ReportDefinition report = formulaReport();
    report.formulas.append({QStringLiteral("Long"), justInside});
    report.formulas.append({QStringLiteral("TooLong"), justInside + repeated(statement, 1)});
    // `copies` is the floor of maxProgramChars divided by one copy's length, so Long plus every
    // copy is one copy more than the program may hold.
    const int copies = int(FormulaProgram::maxProgramChars / justInside.size());
    for (int i = 0; i < copies; ++i)
        report.formulas.append({QStringLiteral("Copy%1").arg(i), justInside});
    FormulaProgram program(report);
    EXPECT_GE(program.compileFormula(QStringLiteral("Long")), 0) << program.errorText().toStdString();
    EXPECT_LT(program.compileFormula(QStringLiteral("TooLong")), 0);
    EXPECT_EQ(program.error().code, FormulaTooComplex);
    EXPECT_TRUE(program.errorText().contains(QStringLiteral("The formula is too long"))) << program.errorText().toStdString();
    // Starts at 1 to count Long; TooLong was refused and is not counted, so exactly one copy must
    // fail, and that copy's refusal is the error text read afterwards.
    int compiled = 1;
    for (int i = 0; i < copies; ++i)
        if (program.compileFormula(QStringLiteral("Copy%1").arg(i)) >= 0)
            ++compiled;
    EXPECT_EQ(compiled, copies); // the last copy takes the program over its limit
    EXPECT_TRUE(program.errorText().contains(QStringLiteral("too long together"))) << program.errorText().toStdString();

    // A huge unknown name is quoted by its start and its length.
    ReportDefinition named = formulaReport();
    // A single identifier of 100,000 characters: the error must quote only its start and its
    // length, keeping the text under 400 characters.
    named.formulas.append({QStringLiteral("Name"), repeated(QStringLiteral("x"), 100000)});
    FormulaProgram namedProgram(named);
    EXPECT_LT(namedProgram.compileFormula(QStringLiteral("Name")), 0);
    EXPECT_TRUE(namedProgram.errorText().contains(QStringLiteral("... (100000 characters)"))) << namedProgram.errorText().left(300).toStdString();
    EXPECT_LT(namedProgram.errorText().size(), 400);
}

// Shows that the limit of one formula sits between 999 and 1000 operators and is reported with the
// nesting message, even with no references.
TEST(FormulaRobustness, ALongChainOfOneFormulaIsAboutItsOwnDepth)
{
    // 999 operators are within the limit; one more is the formula's own
    // depth, which has nothing to do with references.
    for (const auto &[operators, message] : std::vector<std::pair<int, QString>>{
             {999, QString()}, {1000, QStringLiteral("The formula is nested too deeply.")}}) {
        FormulaProgram program(formulaReport());
        const int f = program.compileText(QStringLiteral("1") + repeated(QStringLiteral("+1"), operators), QStringLiteral("t"));
        if (message.isEmpty()) {
            ASSERT_GE(f, 0) << program.errorText().toStdString();
            FakeContext context(&program);
            // A sum of 1s: 999 operators give 1000 terms, so the display is "1000".
            EXPECT_EQ(program.evaluate(f, context).display(), QString::number(operators + 1));
        } else {
            EXPECT_LT(f, 0);
            EXPECT_EQ(program.error().code, FormulaTooComplex);
            EXPECT_TRUE(program.errorText().startsWith(message)) << program.errorText().toStdString();
        }
    }
}

TEST(FormulaRobustness, ReportChecksResolveReferencesOnceAndNameEachCycle)
{
    // One report shape per row: `count` formulas made by `text`, with the expected results for the
    // first and last checks.
    struct Row
    {
        const char *what;
        int count;                 //!< formulas F0 ... F<count-1>
        QString (*text)(int i, int count);
        int firstCode;             //!< the check of F0
        const char *firstStarts;   //!< how F0's error text starts
        int lastCode;              //!< the check of the last formula
    };
    // The cycle of 5000 is named by its first eight members and "4992 more" (5000 − 8). In the
    // chain of 100,000 only the depth is too much: F0 fails while the far end, "1", passes. In the
    // shared case each of the 16,000 formulas refers to F0 and every check passes.
    const Row rows[] = {
        {"a cycle of three", 3, [](int i, int n) { return QStringLiteral("{@F%1} + 1").arg((i + 1) % n); }, FormulaRecursion,
         "The formulas @F0, @F1 and @F2 refer to each other in a cycle of 3 formulas. At character 1: \"{@F1}\".",
         FormulaRecursion},
        {"a cycle of 5,000: named by its first members", 5000,
         [](int i, int n) { return QStringLiteral("{@F%1} + 1").arg((i + 1) % n); }, FormulaRecursion,
         "The formulas @F0, @F1, @F2, @F3, @F4, @F5, @F6, @F7 and 4992 more refer to each other in a cycle of 5000 formulas.",
         FormulaRecursion},
        {"a chain of 100,000: no recursion along it; its far end is fine", 100000,
         [](int i, int n) { return i + 1 < n ? QStringLiteral("{@F%1} + 1").arg(i + 1) : QStringLiteral("1"); }, FormulaTooComplex,
         "In the formula @F", 0},
        {"16,000 formulas sharing one", 16000,
         [](int i, int) { return i == 0 ? QStringLiteral("{Orders.Amount}") : QStringLiteral("{@F0} * %1").arg(i); }, 0, "", 0},
    };
    for (const Row &row : rows) {
        ReportDefinition report = formulaReport();
        for (int i = 0; i < row.count; ++i)
            report.formulas.append({QStringLiteral("F%1").arg(i), row.text(i, row.count)});
        FormulaProgram program(report);
        const std::vector<FormulaCheck> checks = program.checkFormulas();
        // formulaReport already has GroupBy1, so the checks hold one more entry than the rows add,
        // and F0 sits at index 1.
        ASSERT_EQ(checks.size(), size_t(row.count) + 1) << row.what; // GroupBy1 too
        EXPECT_EQ(checks[0].error.code, 0) << row.what;               // GroupBy1
        const FormulaCheck &first = checks[1], &last = checks.back();
        EXPECT_EQ(first.name, QStringLiteral("F0"));
        EXPECT_EQ(first.error.code, row.firstCode) << row.what << ": " << first.text.toStdString();
        // An empty firstStarts accepts any text.
        EXPECT_TRUE(first.text.startsWith(QString::fromUtf8(row.firstStarts)) || !*row.firstStarts)
            << row.what << ": " << first.text.toStdString();
        // Holds even for the cycle of 5000, whose members are not all listed.
        EXPECT_LT(first.text.size(), 300) << row.what; // bounded however long the cycle
        EXPECT_EQ(last.error.code, row.lastCode) << row.what << ": " << last.text.toStdString();
        // The first member found carries the full list of the cycle; the next member gets a short
        // text that points to @F0 and states the cycle's length.
        if (row.firstCode == FormulaRecursion) {
            // The cycle is listed once; its other members point to it.
            EXPECT_EQ(checks[2].text.toStdString(),
                      QStringLiteral("The formula @F1 is in the cycle of %1 formulas through @F0. At character 1: \"{@F2}\".")
                          .arg(row.count)
                          .toStdString());
        }
    }
    {   // A formula outside a cycle that refers into it names the cycle's member.
        ReportDefinition report = formulaReport();
        report.formulas.append({QStringLiteral("A"), QStringLiteral("{@B}")});
        report.formulas.append({QStringLiteral("B"), QStringLiteral("{@A}")});
        report.formulas.append({QStringLiteral("Outside"), QStringLiteral("1 + {@B}")});
        FormulaProgram program(report);
        // Checks only the names given; "{@Nope}" is accepted as a name and reported as "Nope".
        // Outside's error is B's own cycle error with "In the formula @B:" in front.
        const std::vector<FormulaCheck> checks = program.checkFormulas({QStringLiteral("Outside"), QStringLiteral("{@Nope}")});
        ASSERT_EQ(checks.size(), 2u);
        EXPECT_EQ(checks[0].error.code, FormulaRecursion);
        EXPECT_EQ(checks[0].text.toStdString(),
                  "In the formula @B: The formula @B is in the cycle of 2 formulas through @A. At character 1: \"{@A}\".");
        EXPECT_EQ(checks[1].name, QStringLiteral("Nope"));
        EXPECT_EQ(checks[1].error.code, FormulaUnknownName);
    }
}

TEST(FormulaRobustness, RandomBytesAndMutations)
{
    // The seed makes every run produce the same texts.
    std::mt19937 random(20240305); // fixed seed: the same texts every run
    const QString pieces[] = {
        QStringLiteral("("), QStringLiteral(")"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("{Orders.Amount}"),
        QStringLiteral("{@GroupBy1}"), QStringLiteral("{?Min Amount}"), QStringLiteral("if"), QStringLiteral("then"),
        QStringLiteral("else"), QStringLiteral(" AND "), QStringLiteral(" or "), QStringLiteral("NOT "), QStringLiteral(" in "),
        QStringLiteral(" to "), QStringLiteral(":="), QStringLiteral(";"), QStringLiteral(","), QStringLiteral("\""),
        QStringLiteral("'"), QStringLiteral("1"), QStringLiteral("2.5"), QStringLiteral("Date(2000,7,1)"),
        QStringLiteral("ToText("), QStringLiteral("NumberVar x"), QStringLiteral("x"), QStringLiteral("+"), QStringLiteral("-"),
        QStringLiteral("*"), QStringLiteral("/"), QStringLiteral("^"), QStringLiteral("&"), QStringLiteral("="),
        QStringLiteral("<"), QStringLiteral(">="), QStringLiteral("Sum("), QStringLiteral("//"), QStringLiteral("\r\n"),
        QStringLiteral("#"), QStringLiteral("$"), QStringLiteral("StringVar array a := ['x']; a["),
    };
    // Every third round builds up to 39 raw UTF-16 units; the other rounds join up to 39 pieces of
    // formula syntax, which reach deeper into the parser than random units do.
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(random() % 40);
        for (int i = 0; i < length; ++i) {
            if (round % 3 == 0)
                text += QChar(char16_t(random() % 0x10000)); // any UTF-16 unit, lone surrogates included
            else
                text += pieces[random() % std::size(pieces)];
        }
        // The return value is not checked, but tryText's own checks of the error text and code
        // range still apply to every failed compile.
        tryText(text); // any outcome but a crash or a hang
    }
}
