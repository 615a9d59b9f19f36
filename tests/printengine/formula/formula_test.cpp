// The formula language: values and operators, functions, variables across
// formulas, the texts the system generates (setup formula, fiscal labels,
// group formulas, summaries), null rules and the error messages.
#include "formulatestsupport.h"

#include "printengine/formula/formulaparser.h"

#include <gtest/gtest.h>

using namespace qv::pe;
using namespace qv::pe::test;

namespace {

//! Compiles and evaluates formula texts against the test report.
class Formulas
{
public:
    // The report member is declared before program and context, so it is built first; the program
    // is created from it and the context is bound to the program, an order the member declarations
    // must keep.
    Formulas() : program(std::make_unique<FormulaProgram>(report)), context(program.get()) {}
    // Takes a copy of the given report; the program is built from that copy, not from r.
    explicit Formulas(const ReportDefinition &r) : report(r), program(std::make_unique<FormulaProgram>(report)), context(program.get()) {}

    //! The value's display form, or "error <code>: <text>".
    QString run(const QString &text)
    {
        // A negative index means compiling failed; the code and text are then returned in the same
        // form as a runtime error, so table entries can expect either.
        const int f = program->compileText(text, QStringLiteral("test"));
        if (f < 0)
            return QStringLiteral("error %1: %2").arg(program->error().code).arg(program->errorText());
        // A runtime error shows only through the program's error code after evaluate, so the code
        // is checked before the value is used.
        const FormulaValue v = program->evaluate(f, context);
        if (program->error().code == FormulaRuntimeError)
            return QStringLiteral("error %1: %2").arg(program->error().code).arg(program->errorText());
        // display() gives the form the tables expect: strings in double quotes, dates as
        // Date(y,m,d), currency with $ and two decimals, null as null.
        return v.display();
    }

    // Default member initializer; the explicit constructor replaces it with its argument.
    ReportDefinition report = formulaReport();
    std::unique_ptr<FormulaProgram> program;
    // Supplies field values, summaries and run information to evaluate; tests set fields on it by
    // Table.Field name.
    FakeContext context;
};

// A formula text and the display text, or error text, that run must return for it.
struct Case
{
    const char *text;
    const char *expected;
};

// A new Formulas per case, so no variable, field value or compiled formula carries from one case
// to the next; no field is set, so every field reads as null.
void runTable(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        Formulas f;
        EXPECT_EQ(f.run(QString::fromUtf8(c.text)).toStdString(), std::string(c.expected)) << c.text;
    }
}

//! Fills %d and %s in a generated template in order.
QString fill(const char *tmpl, const QStringList &args)
{
    QString out;
    int next = 0;
    for (const char *p = tmpl; *p; ++p) {
        if (*p == '%' && (p[1] == 'd' || p[1] == 's')) {
            out += args.value(next++);
            // Skips the letter after the %, which has just been consumed.
            ++p;
        } else {
            out += QLatin1Char(*p);
        }
    }
    EXPECT_EQ(next, args.size()) << tmpl;
    return out;
}

// The field every fiscal template reads its date from.
const QString dateField = QStringLiteral("{Orders.Order Date}");

// The opening of every fiscal label formula: year, month and day of the order date in qvYr, qvMn
// and qvDy. Half-year and quarter labels also get the declarations of qvTest and qvYear.
QString fiscalPrefix(bool halvesOrQuarters)
{
    QString t = fill("NumberVar qvYr := Year( %s ); NumberVar qvMn := Month( %s ); NumberVar qvDy := Day( %s ); ",
                     {dateField, dateField, dateField});
    if (halvesOrQuarters)
        t += QStringLiteral("BooleanVar qvTest; NumberVar qvYear; ");
    return t;
}

//! The year pieces R and R' of a two- or four-digit year.
QStringList piece(bool twoDigits, const QString &offset)
{
    // Three arguments for the template's %sqvYr%s%s: a prefix, the offset and a suffix. Two digits
    // wrap the year in Remainder, so piece(true, "-1") gives Remainder(qvYr-1,100); four digits
    // leave it bare, qvYr-1.
    return twoDigits ? QStringList{QStringLiteral("Remainder("), offset, QStringLiteral(",100)")}
                     : QStringList{QString(), offset, QString()};
}

//! A split-year label's arguments: year(O1) S year(O2).
QStringList splitLabel(bool firstTwo, bool secondTwo, const QString &separator, const QString &o1, const QString &o2)
{
    // Seven arguments: the three pieces of the first year, the separator, then the three of the
    // second. splitLabel(true, true, "-", "-1", "") yields Remainder(qvYr-1,100), -,
    // Remainder(qvYr,100).
    return piece(firstTwo, o1) + QStringList{separator} + piece(secondTwo, o2);
}

QString labelFor(const QString &formula, const QDate &date)
{
    // A fresh program per call with only the order date set; passing QDate() gives the null-date
    // case.
    Formulas f;
    f.context.set(QStringLiteral("Orders.Order Date"), FormulaValue::date(date));
    return f.run(formula);
}

} // namespace

TEST(FormulaLanguage, OperatorsLiteralsAndStatements)
{
    // ^ groups to the right, 2^3^2 = 2^9 = 512, and binds tighter than unary minus, so -2^2 is -4;
    // -, / and mod group to the left, 10-3-2 = 5. & turns a number into text with two decimals. An
    // if without else gives an empty string here, and a currency branch makes the whole if
    // currency. Empty statements between semicolons are allowed and a sequence gives its last
    // value. Date(0,0,0) is null, and an array of numbers with one currency is shown all as
    // currency.
    runTable({
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"2 ^ 3 ^ 2", "512"},
        {"(2 ^ 3) ^ 2", "64"},
        {"10 - 3 - 2", "5"},
        {"10 - 2 + 3", "11"},
        {"8 / 4 / 2", "1"},
        {"100 / 10 * 5", "50"},
        {"7 mod 4 mod 2", "1"},
        {"-2 ^ 2", "-4"},
        {"7 mod 3", "1"},
        {"10 / 4", "2.5"},
        {"\"a\" + 'b''c'", "\"ab'c\""},
        {"\"say \"\"hi\"\"\"", "\"say \"hi\"\""},
        {"\"n=\" & 5", "\"n=5.00\""},
        {"\"\" + \"\"", "\"\""},
        {"1 < 2 AND NOT (2 < 1) or false", "TRUE"},
        {"1 <> 1 OR 2 >= 3", "FALSE"},
        {"\"abc\" < \"abd\"", "TRUE"},
        {"5 in 1 to 10", "TRUE"},
        {"10 in 1 to 10", "TRUE"},
        {"10.5 in 1 to 10", "FALSE"},
        {"\"b\" in [\"a\",\"b\"]", "TRUE"},
        {"'E' in ['E', 'W' ]", "TRUE"},
        {"11 in [ 1,2,3 ]", "FALSE"},
        {"Date(2000,7,1) in Date(2000,7,1) to Date(2001,6,30)", "TRUE"},
        {"Date(2000,6,30) in Date(2000,7,1) to Date(2001,6,30)", "FALSE"},
        {"\"Smith\" startswith \"Sm\"", "TRUE"},
        {"\"Smith\" like \"S*h\"", "TRUE"},
        {"\"Smith\" like \"S?h\"", "FALSE"},
        {"Date(2000,7,1) + 30", "Date(2000,7,31)"},
        {"Date(2001,1,1) - Date(2000,1,1)", "366"},
        {"#2000-07-01# = Date(2000,7,1)", "TRUE"},
        {"#2000-07-01 10:30:00# > #2000-07-01#", "TRUE"},
        {"#13:04:00#", "Time(13,4,0)"},
        {"if 1 > 2 then \"x\" else \"y\"", "\"y\""},
        {"if 1 > 2 then \"x\"", "\"\""},
        {"IF TRUE THEN 1 ELSE 2", "1"},
        {"if true then 1 else $2", "$1.00"},
        {"(1; 2; )", "2"},
        {"(1; 2 ;)", "2"},
        {"1;;2;", "2"},
        {"// a comment\r\n1 // trailing comment", "1"},
        {"$12.50 * 2", "$25.00"},
        {"Date(0,0,0)", "null"},
        {"IsNull(Date(0,0,0))", "TRUE"},
        {"Date(1899,12,30)", "Date(1899,12,30)"},
        {"[1, 2, $3]", "[$1.00, $2.00, $3.00]"},
        {"TRUE", "TRUE"},
        {"FALSE", "FALSE"},
    });
}

TEST(FormulaLanguage, Variables)
{
    // Variable names ignore case and array subscripts start at 1; a declaration without a value
    // starts a date as null and a string as empty. Reading past the end of an array is a runtime
    // error, 535, located at the subscript.
    runTable({
        {"NumberVar x := 5; x := x * 2; x", "10"},
        {"numbervar X := 5; x + 1", "6"},
        {"StringVar array a := ['x','y']; a[2] := 'z'; a[1] + a[2]", "\"xz\""},
        {"NumberVar array n := [ 1,2,3 ]; 2 in n", "TRUE"},
        {"Local NumberVar i := 1; Shared NumberVar s := 2; Global NumberVar g := 3; i + s + g", "6"},
        {"DateVar d; IsNull(d)", "TRUE"},
        {"StringVar s; s", "\"\""},
        {"CurrencyVar c := 2; c", "$2.00"},
        {"DateTimeVar dt := Date(2000,1,2); dt", "DateTime(2000,1,2,0,0,0)"},
        {"BooleanVar b := 1 > 0; NOT b", "FALSE"},
        {"StringVar array a := ['x']; a[2]",
         "error 535: The subscript 2 is outside the array, which has 1 element. At character 31: \"2\"."},
    });
}

TEST(FormulaLanguage, GlobalVariablesAreSharedByTheFormulasOfAJob)
{
    // One program holds the global variables of every formula compiled into it.
    Formulas f;
    // The leading BeforeReadingRecords is recorded as the formula's evaluation time, checked
    // below; the test still calls evaluate on it itself.
    const int setup = f.program->compileText(QStringLiteral("BeforeReadingRecords; NumberVar n := 41; StringVar s := \"x\""),
                                             QStringLiteral("setup"));
    // Redeclares n without a value, so it reads what the setup left and adds one each time it is
    // evaluated.
    const int reader = f.program->compileText(QStringLiteral("WhilePrintingRecords; NumberVar n; n := n + 1"),
                                              QStringLiteral("reader"));
    // A Local n belongs to this formula alone and leaves the global n untouched.
    const int local = f.program->compileText(QStringLiteral("Local NumberVar n := 5; n"), QStringLiteral("local"));
    ASSERT_GE(setup, 0) << f.program->errorText().toStdString();
    ASSERT_GE(reader, 0);
    ASSERT_GE(local, 0);
    EXPECT_EQ(f.program->evaluationTime(setup), EvaluationTime::BeforeReadingRecords);
    EXPECT_EQ(f.program->evaluationTime(reader), EvaluationTime::WhilePrintingRecords);
    // The setup runs first so the reader finds 41 in n.
    f.program->evaluate(setup, f.context);
    // Declaring again without a value keeps the value.
    EXPECT_EQ(f.program->evaluate(reader, f.context).display(), QStringLiteral("42"));
    EXPECT_EQ(f.program->evaluate(reader, f.context).display(), QStringLiteral("43"));
    EXPECT_EQ(f.program->evaluate(local, f.context).display(), QStringLiteral("5"));
    // variable() finds the name regardless of case; it still shows 43 after the local formula gave
    // its own n the value 5.
    EXPECT_EQ(f.program->variable(QStringLiteral("N"))->display(), QStringLiteral("43")); // Local n is apart
    // resetVariables returns n to 0.
    f.program->resetVariables();
    EXPECT_EQ(f.program->variable(QStringLiteral("n"))->display(), QStringLiteral("0"));

    // Another program (another job) has its own variables.
    FormulaProgram other(f.report);
    ASSERT_GE(other.compileText(QStringLiteral("NumberVar n; n"), QStringLiteral("x")), 0);
    EXPECT_EQ(other.variable(QStringLiteral("n"))->display(), QStringLiteral("0"));

    // Each formula declares what it uses.
    EXPECT_LT(f.program->compileText(QStringLiteral("N + 1"), QStringLiteral("z")), 0);
    EXPECT_EQ(f.program->errorText(), QStringLiteral("The variable N must be declared in this formula (for example NumberVar N;) "
                                                     "before it is used. At character 1: \"N\"."));

    // A redeclaration with another type is refused in any formula of the job.
    EXPECT_LT(f.program->compileText(QStringLiteral("StringVar n; n"), QStringLiteral("y")), 0);
    EXPECT_EQ(f.program->error().code, FormulaTypeError);
    EXPECT_EQ(f.program->errorText(), QStringLiteral("The variable n is declared as a number in the setup and as a string in the y. "
                                                     "At character 1: \"StringVar n\"."));
}

// Each entry compiles and evaluates one call. The quarter rows of DateDiff count quarter starts
// crossed: 15 February 2000 to 15 May 2001 crosses April, July, October, January and April, five
// in all, and going backwards gives a negative count.
TEST(FormulaFunctionsTest, Results)
{
    // ToText's second argument is a decimal count or a picture such as "000"; the third and fourth
    // give the thousands and decimal separators, so 1234567.891 with 2, ".", "," becomes
    // 1.234.567,89. Round sends halves away from zero (2.5 to 3, -2.5 to -3), Truncate goes toward
    // zero. DayOfWeek counts Sunday as 1, so a Saturday is 7. DateAdd by a month stops at the
    // month's last day and gives a DateTime. DateDiff counts boundaries crossed: 30 November to 1
    // January is 2 months, 31 December to 1 January one year.
    runTable({
        {"ToText(2000,0,\"\")", "\"2000\""},
        {"ToText(Remainder(2001-1,100),0,\"\")", "\"0\""},
        {"ToText(Remainder(2012,100),0,\"\")", "\"12\""},
        {"ToText(1234.5)", "\"1,234.50\""},
        {"ToText(-1234.5, 1)", "\"-1,234.5\""},
        {"ToText(1234567.891, 2, \".\", \",\")", "\"1.234.567,89\""},
        {"ToText(7,\"000\",0)", "\"007\""},
        {"ToText(Length(TrimRight( \"ab  \" )),\"000\",0)", "\"002\""},
        {"ToText(1234.5, \"#,##0.00\")", "\"1,234.50\""},
        {"ToText($5)", "\"$5.00\""},
        {"ToText(TRUE)", "\"True\""},
        {"ToText(Date(2000,7,1))", "\"2000-07-01\""},
        {"ToText(Date(2000,7,1), \"dd.MM.yyyy\")", "\"01.07.2000\""},
        {"ToText(Time(9,5,0), \"HH:mm\")", "\"09:05\""},
        {"UpperCase( 'ab' )", "\"AB\""},
        {"LowerCase('AB')", "\"ab\""},
        {"Length('')", "0"},
        {"Trim('  a  ')", "\"a\""},
        {"TrimLeft('  a  ')", "\"a  \""},
        {"TrimRight('  a  ')", "\"  a\""},
        {"Left('abcdef', 2)", "\"ab\""},
        {"Right('abcdef', 2)", "\"ef\""},
        {"Left('ab', 5)", "\"ab\""},
        {"Mid('abcdef', 2, 3)", "\"bcd\""},
        {"Mid('abcdef', 3)", "\"cdef\""},
        {"InStr('abcabc', 'c')", "3"},
        {"InStr(4, 'abcabc', 'c')", "6"},
        {"InStr('abc', 'x')", "0"},
        {"Replace('a-b-c', '-', '+')", "\"a+b+c\""},
        {"ToNumber(' 1,234.5 ')", "1234.5"},
        {"ToNumber(TRUE)", "1"},
        {"Round(2.5)", "3"},
        {"Round(-2.5)", "-3"},
        {"Round(1.2345, 2)", "1.23"},
        {"Round($1.25, 1)", "$1.30"},
        {"Truncate(-1.7)", "-1"},
        {"Truncate(1.789, 1)", "1.7"},
        {"Abs(-3)", "3"},
        {"Remainder(7, 3)", "1"},
        {"Year(Date(2001,6,30))", "2001"},
        {"Month(DateTime(2001,6,30,10,0,0))", "6"},
        {"Day(Date(2001,6,30))", "30"},
        {"Hour(Time(13,4,5))", "13"},
        {"DayOfWeek(Date(2000,7,1))", "7"},
        {"DayOfWeek(Date(2000,7,2))", "1"},
        {"DateAdd('m', 1, Date(2000,1,31))", "DateTime(2000,2,29,0,0,0)"},
        {"DateAdd('d', -1, Date(2000,3,1)) = Date(2000,2,29)", "TRUE"},
        {"DateAdd('h', 25, DateTime(2000,1,1,0,0,0))", "DateTime(2000,1,2,1,0,0)"},
        {"DateDiff('d', Date(2000,1,1), Date(2000,3,1))", "60"},
        {"DateDiff('m', Date(2000,11,30), Date(2001,1,1))", "2"},
        {"DateDiff('yyyy', Date(2000,12,31), Date(2001,1,1))", "1"},
        // Quarters begin in January, April, July and October.
        {"DateDiff('q', Date(2000,1,1), Date(2000,3,31))", "0"},
        {"DateDiff('q', Date(2000,1,31), Date(2000,2,1))", "0"},
        {"DateDiff('q', Date(2000,3,31), Date(2000,4,1))", "1"},
        {"DateDiff('q', Date(2000,9,30), Date(2000,10,1))", "1"},
        {"DateDiff('q', Date(2000,12,31), Date(2001,1,1))", "1"},
        {"DateDiff('q', Date(2001,1,1), Date(2000,12,31))", "-1"},
        {"DateDiff('q', Date(2000,2,15), Date(2001,5,15))", "5"},
        {"Date(DateTime(2000,1,2,3,4,5))", "Date(2000,1,2)"},
        {"DateTime(Date(2000,1,2), Time(3,4,5))", "DateTime(2000,1,2,3,4,5)"},
        {"Time(13,4,0)", "Time(13,4,0)"},
        {"DateTime(2000,7,1,13,4,0)", "DateTime(2000,7,1,13,4,0)"},
        {"ToNumber('abc')", "error 532: ToNumber: \"abc\" is not a number. At character 1: \"ToNumber('abc')\"."},
    });
}

TEST(FormulaFunctionsTest, ContextFunctionsAndSummaries)
{
    // The FakeContext answers the current date and time, page numbers and RecordNumber with fixed
    // values, which these checks expect.
    Formulas f;
    EXPECT_EQ(f.run(QStringLiteral("CurrentDate")), QStringLiteral("Date(2024,3,5)"));
    EXPECT_EQ(f.run(QStringLiteral("CurrentDateTime")), QStringLiteral("DateTime(2024,3,5,13,4,0)"));
    EXPECT_EQ(f.run(QStringLiteral("currenttime")), QStringLiteral("Time(13,4,0)"));
    EXPECT_EQ(f.run(QStringLiteral("ToText(PageNumber,0) + ' of ' + ToText(TotalPageCount,0)")), QStringLiteral("\"3 of 7\""));
    EXPECT_EQ(f.run(QStringLiteral("RecordNumber")), QStringLiteral("42"));

    // Summaries are looked up by function, field, group field and condition joined by |, with
    // unused parts left empty; a key that is not there gives null, as the Average with 'Weekly'
    // shows.
    f.context.summaries.insert(QStringLiteral("Sum|{Orders.Amount}|{@GroupBy1}|Monthly"), FormulaValue::currency(1500));
    f.context.summaries.insert(QStringLiteral("Sum|{Orders.Amount}|{@GroupBy1}|"), FormulaValue::currency(900));
    f.context.summaries.insert(QStringLiteral("GroupName|{@GroupBy1}||"), FormulaValue::string(QStringLiteral("East")));
    f.context.summaries.insert(QStringLiteral("Count|{Orders.Order ID}||"), FormulaValue::number(12));
    // Comparisons and in apply to a summary value like to any other value.
    EXPECT_EQ(f.run(QStringLiteral("Sum({Orders.Amount},{@GroupBy1},\"Monthly\") >= 1000")), QStringLiteral("TRUE"));
    EXPECT_EQ(f.run(QStringLiteral("Sum({Orders.Amount},{@GroupBy1}) in 10 to 20")), QStringLiteral("FALSE"));
    EXPECT_EQ(f.run(QStringLiteral("Sum({Orders.Amount},{@GroupBy1})")), QStringLiteral("$900.00"));
    EXPECT_EQ(f.run(QStringLiteral("WhilePrintingRecords; GroupName ( {@GroupBy1} )")), QStringLiteral("\"East\""));
    EXPECT_EQ(f.run(QStringLiteral("Count ({Orders.Order ID}) in [ 1,2,12 ]")), QStringLiteral("TRUE"));
    EXPECT_EQ(f.run(QStringLiteral("IsNull(Average({Orders.Amount}, 'Weekly'))")), QStringLiteral("TRUE"));

    // Each distinct summary is listed once for the job runner to compute.
    std::vector<QString> listed;
    for (const SummaryUse &s : f.program->summaries())
        listed.push_back(s.functionName + QLatin1Char('|') + s.field + QLatin1Char('|') + s.groupField + QLatin1Char('|') + s.condition);
    EXPECT_EQ(listed, (std::vector<QString>{QStringLiteral("Sum|{Orders.Amount}|{@GroupBy1}|Monthly"),
                                            QStringLiteral("Sum|{Orders.Amount}|{@GroupBy1}|"),
                                            QStringLiteral("GroupName|{@GroupBy1}||"), QStringLiteral("Count|{Orders.Order ID}||"),
                                            QStringLiteral("Average|{Orders.Amount}||Weekly")}));
    // The Sum of a currency field is typed currency.
    EXPECT_EQ(f.program->summaries()[0].type, FormulaType::scalar(ValueKind::Currency));
}

TEST(FormulaLanguage, FieldsParametersAndNulls)
{
    Formulas f;
    f.context.set(QStringLiteral("Orders.Amount"), FormulaValue::currency(250));
    f.context.set(QStringLiteral("Customer.Name"), FormulaValue::string(QStringLiteral("Smith  ")));
    f.context.set(QStringLiteral("Orders.Order Date"), FormulaValue::date(QDate(2000, 7, 1)));
    // Fields are set on the context by Table.Field name; {?Min Amount} is a parameter of the test
    // report.
    EXPECT_EQ(f.run(QStringLiteral("{Orders.Amount} > {?Min Amount}")), QStringLiteral("TRUE"));
    // Field references ignore case.
    EXPECT_EQ(f.run(QStringLiteral("{orders.amount} * 2")), QStringLiteral("$500.00"));
    EXPECT_EQ(f.run(QStringLiteral("UpperCase( {Customer.Name} )")), QStringLiteral("\"SMITH  \""));
    // TrimRight cuts "Smith  " to five characters, and the picture "000" pads that count to 005.
    EXPECT_EQ(f.run(QStringLiteral("ToText(Length(TrimRight( {Customer.Name} )),\"000\",0)")), QStringLiteral("\"005\""));
    // The report formula GroupBy1 gives null in this context.
    EXPECT_EQ(f.run(QStringLiteral("{@GroupBy1}")), QStringLiteral("null"));
    EXPECT_EQ(f.run(QStringLiteral("{Orders.Order Date} in Date(2000,7,1) to Date(2001,6,30)")), QStringLiteral("TRUE"));

    // Nulls: arithmetic, concatenation and functions give null; comparisons are false.
    runTable({
        {"{Orders.Amount} > 100", "FALSE"},
        {"NOT ({Orders.Amount} > 100)", "TRUE"},
        {"{Orders.Amount} = {Orders.Amount}", "FALSE"},
        {"{Orders.Amount} in 1 to 10", "FALSE"},
        {"{Orders.Amount} + 1", "null"},
        {"{Customer.Name} + 'x'", "null"},
        {"UpperCase({Customer.Name})", "null"},
        {"IsNull({Orders.Amount})", "TRUE"},
        {"if IsNull({Orders.Paid}) then 'unknown' else ToText({Orders.Paid})", "\"unknown\""},
        {"if {Orders.Paid} then 1 else 2", "2"},
        // A null is neither 0 nor "": every comparison with it is false.
        {"{Orders.Amount} = 0", "FALSE"},
        {"{Orders.Amount} <> 5", "FALSE"},
        {"{Orders.Amount} < 5", "FALSE"},
        {"{Customer.Name} = \"\"", "FALSE"},
        {"{Customer.Name} <> \"x\"", "FALSE"},
        {"{Orders.Order Date} = Date(0,0,0)", "FALSE"},
    });
}

// Each boundary is tried one step inside and one step outside: 9999-12-30 plus a day is allowed,
// 9999-12-31 plus a day fails, and so does 1 January of year 1 minus a day, for arithmetic and
// DateAdd alike; a DateTime at noon of the last day fails with 12 hours more. The quoted text is
// cut to 40 characters followed by ..., as the DateAdd('h') message shows. Through a variable the
// same overflow is reported with code 535, located at d + 1.
TEST(FormulaLanguage, OneCalendarForArithmeticAndDateAdd)
{
    // Date arithmetic, DateAdd, Date and DateTime keep to the years 1 to 9999 alike.
    runTable({
        {"Date(9999,12,30) + 1", "Date(9999,12,31)"},
        {"DateAdd('d', 1, Date(9999,12,30))", "DateTime(9999,12,31,0,0,0)"},
        {"Date(1,1,2) - 1", "Date(1,1,1)"},
        {"DateAdd('d', -1, Date(1,1,2)) = DateTime(1,1,1,0,0,0)", "TRUE"},
        {"Date(9999,12,31) + 1", "error 532: The date lies outside the calendar. At character 1: \"Date(9999,12,31) + 1\"."},
        {"DateAdd('d', 1, Date(9999,12,31))",
         "error 532: The date lies outside the calendar. At character 1: \"DateAdd('d', 1, Date(9999,12,31))\"."},
        {"Date(1,1,1) - 1", "error 532: The date lies outside the calendar. At character 1: \"Date(1,1,1) - 1\"."},
        {"DateAdd('d', -1, Date(1,1,1))",
         "error 532: The date lies outside the calendar. At character 1: \"DateAdd('d', -1, Date(1,1,1))\"."},
        {"DateTime(9999,12,31,12,0,0) + 1",
         "error 532: The date lies outside the calendar. At character 1: \"DateTime(9999,12,31,12,0,0) + 1\"."},
        {"DateAdd('h', 12, DateTime(9999,12,31,12,0,0))",
         "error 532: The date lies outside the calendar. At character 1: \"DateAdd('h', 12, DateTime(9999,12,31,12,...\"."},
        {"Date(10000,1,1)", "error 532: Date(10000,1,1) is not a valid date. At character 1: \"Date(10000,1,1)\"."},
        {"DateVar d := Date(9999,12,31); d + 1", "error 535: The date lies outside the calendar. At character 32: \"d + 1\"."},
    });
}

// Part of every run: the setup formula with all variables and the group
// arrays, the declarations written before checked initialization code, and
// a formula that reads the variables.
TEST(GeneratedFormulas, SetupFormulaAndDeclarations)
{
    // Six date and time variables; keyword, name and initial value share the same index in these
    // arrays.
    const char *const keywords[] = {"DateVar ", "DateVar ", "DateVar ", "DateVar ", "TimeVar ", "DateTimeVar "};
    const char *const names[] = {"qvFromDate", "qvToDate", "qvAsAtDate", "qvRunDate", "qvRunTime", "qvRunDateTime"};
    const char *const values[] = {":=Date(2000,7,1); ", ":=Date(2001,6,30); ", ":=Date(0,0,0); ", ":=Date(2024,3,5); ",
                                  ":=Time(13,4,0); ", ":=DateTime(2024,3,5,13,4,0); "};
    // String variables; each is given the text "value of <name>" unless one of the cases below
    // replaces it.
    const char *const strings[] = {"qvFromDateName", "qvToDateName", "qvAsAtDateName", "qvDateSelectField", "qvDateSelectName",
                                   "qvDateSelectCode", "qvDateSelectText", "qvDateSelectTextLong", "qvDateSelectFormula",
                                   "qvReportViewName", "qvReportOnCode", "qvListSelectCode", "qvReportOnName", "qvListSelectName",
                                   "qvRecordSelect", "qvGroupSelect", "qvCoName", "qvRptName", "qvUserName", "qvUserFullName",
                                   "qvUserGroup", "qvUserNum", "qvSessionNum", "qvFileDetails", "qvFileName", "qvFileFullName"};
    // Each becomes both an array of one text per group and a single text taken from that array.
    const char *const groupVars[] = {"qvGroupBy", "qvGroupByCode", "qvGroupType", "qvGroupOrder", "qvGroupOrderType", "qvGroupTopBotN"};

    // The setup formula and the declarations start alike; the declarations repeat each variable's
    // type and name with no value.
    QString setup = QStringLiteral("BeforeReadingRecords; ");
    QString declarations = setup;
    for (int i = 0; i < 6; ++i) {
        setup += QLatin1String(keywords[i]) + QLatin1String(names[i]) + QLatin1String(values[i]);
        declarations += QLatin1String(keywords[i]) + QLatin1String(names[i]) + QStringLiteral("; ");
    }
    for (const char *s : strings) {
        QString value = QStringLiteral("value of %1").arg(QLatin1String(s));
        // Three values are real formula texts, with braces, single quotes and brackets inside the
        // double-quoted string.
        if (QLatin1String(s) == QLatin1String("qvDateSelectCode"))
            value = QStringLiteral("{Orders.Order Date} in Date(2000,7,1) to Date(2001,6,30)");
        if (QLatin1String(s) == QLatin1String("qvRecordSelect"))
            value = QStringLiteral("( {Cust.Region} = 'E' ) AND ( {Cust.Region} in ['E', 'W' ] )");
        if (QLatin1String(s) == QLatin1String("qvReportOnCode"))
            value = QStringLiteral("<none>");
        setup += QStringLiteral("StringVar %1:=\"%2\"; ").arg(QLatin1String(s), value);
        declarations += QStringLiteral("StringVar %1; ").arg(QLatin1String(s));
    }
    setup += QStringLiteral("DateTimeVar qvFileDateTime:=DateTime(2023,12,31,23,59,58); ");
    declarations += QStringLiteral("DateTimeVar qvFileDateTime; ");
    // Three groups of which only group number 1 is active: element 2 is picked.
    for (const char *g : groupVars) {
        // Three elements with only the second filled, standing for three groups of which group 1
        // is active.
        setup += QStringLiteral("StringVar array %1A := [\"\",\"%1 of group 1\",\"\"]; ").arg(QLatin1String(g));
        declarations += QStringLiteral("StringVar %1; StringVar array %1A; ").arg(QLatin1String(g));
    }
    // These assignments follow the array declarations, since each reads its array and a variable
    // must be declared before it is used.
    for (const char *g : groupVars)
        setup += QStringLiteral("StringVar %1:=%1A[2]; ").arg(QLatin1String(g));
    // Ends with a // comment and CR LF, as chosen initialization code may.
    setup += QStringLiteral("NumberVar qvLimit := 1000; // the chosen initialization code\r\n");
    // Guards that the text is over 2000 characters, so the compile below is tried on a formula of
    // that size.
    ASSERT_GT(setup.size(), 2000);

    Formulas f;
    const int s = f.program->compileText(setup, QStringLiteral("Run Setup"));
    ASSERT_GE(s, 0) << f.program->errorText().toStdString();
    f.program->evaluate(s, f.context);
    // An error code of 0 after evaluate means every initial value was accepted at runtime.
    ASSERT_EQ(f.program->error().code, 0) << f.program->errorText().toStdString();

    // Another formula of the job declares what it reads and sees the values.
    const int reader = f.program->compileText(
        declarations + QStringLiteral("qvGroupBy + '|' + ToText(qvFromDate) + '|' + ToText(IsNull(qvAsAtDate)) + '|' + "
                                      "ToText(Year(qvFileDateTime),0,'') + '|' + qvRecordSelect"),
        QStringLiteral("reader"));
    ASSERT_GE(reader, 0) << f.program->errorText().toStdString();
    EXPECT_EQ(f.program->evaluate(reader, f.context).text(),
              QStringLiteral("qvGroupBy of group 1|2000-07-01|True|2023|( {Cust.Region} = 'E' ) AND ( {Cust.Region} in ['E', 'W' ] )"));
    // The array keeps all three elements.
    EXPECT_EQ(f.program->variable(QStringLiteral("qvGroupTopBotNA"))->items().size(), 3);
    EXPECT_EQ(f.program->variable(QStringLiteral("qvRunTime"))->display(), QStringLiteral("Time(13,4,0)"));

    // The declarations alone, as written before initialization code is checked.
    Formulas g;
    ASSERT_GE(g.program->compileText(declarations + QStringLiteral("qvCoName"), QStringLiteral("Quorvel Ini")), 0)
        << g.program->errorText().toStdString();
}

TEST(GeneratedFormulas, GroupFormulasAndSelections)
{
    Formulas f;
    f.context.set(QStringLiteral("Orders.Order Date"), FormulaValue::date(QDate(2001, 6, 30)));
    f.context.set(QStringLiteral("Orders.Amount"), FormulaValue::currency(150));
    f.context.set(QStringLiteral("Customer.Region"), FormulaValue::string(QStringLiteral("W")));
    // All four conjuncts hold for a W order of 150 dated on the last day of the range, including
    // the trailing ( TRUE ).
    EXPECT_EQ(f.run(QStringLiteral("( ( ( {Orders.Amount} > 100 ) AND ( {Orders.Order Date} in Date(2000,7,1) to Date(2001,6,30) ) ) "
                                   "AND ( {Customer.Region} in ['E', 'W' ] ) ) AND ( TRUE )")),
              QStringLiteral("TRUE"));
    // W is in none of the lists.
    EXPECT_EQ(f.run(QStringLiteral("( ( {Customer.Region} in ['A', 'B' ] ) OR ( {Customer.Region} in ['X', 'Y' ] ) ) OR {Customer.Region} in ['D' ]")),
              QStringLiteral("FALSE"));
    EXPECT_EQ(f.run(QStringLiteral("{Customer.Region} = 'W'  AND  {Orders.Amount} in 2 to 900")), QStringLiteral("TRUE"));
    // A one-day range on 1899-12-30 leaves out the order date.
    EXPECT_EQ(f.run(QStringLiteral("{Orders.Order Date} in Date(1899,12,30) to Date(1899,12,30)")), QStringLiteral("FALSE"));
    EXPECT_EQ(f.run(QStringLiteral("LowerCase( {Customer.Region} )")), QStringLiteral("\"w\""));
    // Order ID is not set, so it is null and every comparison with it is false, as is the final
    // FALSE.
    EXPECT_EQ(f.run(QStringLiteral("{Orders.Order ID} in 2 to 9  OR  {Orders.Order ID} = 7 OR FALSE")), QStringLiteral("FALSE"));
    // Checked list lines and group texts: a summary with a trailing comment,
    // group names with and without a condition, the restriction forms.
    f.context.summaries.insert(QStringLiteral("Sum|{Orders.Amount}|{@GroupBy1}|Monthly"), FormulaValue::currency(15));
    // The Monthly group name is a key of its own, apart from the one without a condition.
    f.context.summaries.insert(QStringLiteral("GroupName|{@GroupBy1}||Monthly"), FormulaValue::string(QStringLiteral("2001-06")));
    // Sum without a group asks for the key Sum|{Orders.Amount}||, which is not there, so the
    // result is null; the trailing // comment is ignored.
    EXPECT_EQ(f.run(QStringLiteral("Sum ({Orders.Amount}) // Total")), QStringLiteral("null"));
    EXPECT_EQ(f.run(QStringLiteral("WhilePrintingRecords; GroupName ( {@GroupBy1},\"Monthly\" )")), QStringLiteral("\"2001-06\""));
    // Each restriction is appended to the monthly sum of 15: 15 is in 10 to 20, above 14.99 and at
    // most 15, but neither >= 1000 nor in [ 1,2,3 ].
    const std::pair<const char *, const char *> restrictions[] = {
        {" >= 1000", "FALSE"}, {" in 10 to 20", "TRUE"}, {" in [ 1,2,3 ]", "FALSE"}, {" > 14.99", "TRUE"}, {" <= 15", "TRUE"}};
    for (const auto &[restriction, expected] : restrictions)
        EXPECT_EQ(f.run(QStringLiteral("Sum({Orders.Amount},{@GroupBy1},\"Monthly\")") + QLatin1String(restriction)),
                  QLatin1String(expected))
            << restriction;
    // A header formula: the text between two double quotes.
    EXPECT_EQ(f.run(QStringLiteral("\"Sales by Region - Orders From 01/07/2000\"")), QStringLiteral("\"Sales by Region - Orders From 01/07/2000\""));
}

// Fiscal label formulas: own years, half years and quarters, with their edge cases.
TEST(GeneratedFormulas, FiscalYears)
{
    // Own year starting 1 January: always four digits.
    const QString calendar = fiscalPrefix(false) + QStringLiteral("ToText(qvYr,0,\"\")");
    // The calendar label is qvYr as text with no decimals.
    EXPECT_EQ(labelFor(calendar, QDate(2001, 6, 15)), QStringLiteral("\"2001\""));

    // Own year starting 1 July, "yy/yy", separator "-".
    const char *tmpl = "if qvMn < %d OR ( qvMn = %d AND qvDy < %d ) then ToText(%sqvYr%s%s,0,\"\")+\"%s\"+ToText(%sqvYr%s%s,0,\"\")"
                       "else ToText(%sqvYr%s%s,0,\"\")+\"%s\"+ToText(%sqvYr%s%s,0,\"\")";
    // Filled with month 7, 7 and day 1: a date before 1 July is labelled from the previous year to
    // this one, any other from this year to the next, each year as two digits. For 2001-06-30 that
    // is Remainder(2000,100) and Remainder(2001,100), so 0-1; 2009-12-31 gives 9-10, with no
    // padding.
    const QString july = fiscalPrefix(false)
        + fill(tmpl, QStringList{QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("1")}
                         + splitLabel(true, true, QStringLiteral("-"), QStringLiteral("-1"), QString())
                         + splitLabel(true, true, QStringLiteral("-"), QString(), QStringLiteral("+1")));
    EXPECT_EQ(labelFor(july, QDate(2001, 6, 30)), QStringLiteral("\"0-1\""));
    EXPECT_EQ(labelFor(july, QDate(2001, 7, 1)), QStringLiteral("\"1-2\""));
    EXPECT_EQ(labelFor(july, QDate(2009, 12, 31)), QStringLiteral("\"9-10\""));
    // A null date gives a null label rather than an error.
    EXPECT_EQ(labelFor(july, QDate()), QStringLiteral("null"));
}

TEST(GeneratedFormulas, FiscalHalfYears)
{
    // Halves starting 1 October (Q1) and 1 April (Q3): M3 smaller than M1.
    const char *tmpl = "qvTest:=qvMn > %d OR ( qvMn = %d AND qvDy >= %d ); if qvTest OR ( qvMn < %d OR ( qvMn = %d AND qvDy <  %d )) "
                       "then (if NOT qvTest then qvYr:=qvYr-1; ToText(%sqvYr%s%s,0,\"\")+\"%s\"+ToText(%sqvYr%s%s,0,\"\")+\" %s\")"
                       "else ToText(%sqvYr%s%s,0,\"\")+\"%s\"+ToText(%sqvYr%s%s,0,\"\")+\" %s\"";
    const QString sep = QStringLiteral("/");
    // qvTest is true from 1 October on; such a date, or one before 1 April, is in H1, and when
    // qvTest is false qvYr first moves back a year. So 2001-02-15 gives 2000/2001 H1, 2001-03-31
    // is still before 1 April and also H1, and 2001-05-15 takes the else branch, labelled from
    // qvYr-1, 2000/2001 H2.
    const QString halves = fiscalPrefix(true)
        + fill(tmpl, QStringList{QStringLiteral("10"), QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("4"),
                                 QStringLiteral("4"), QStringLiteral("1")}
                         + splitLabel(false, false, sep, QString(), QStringLiteral("+1")) + QStringList{QStringLiteral("H1")}
                         + splitLabel(false, false, sep, QStringLiteral("-1"), QString()) + QStringList{QStringLiteral("H2")});
    EXPECT_EQ(labelFor(halves, QDate(2000, 11, 15)), QStringLiteral("\"2000/2001 H1\""));
    EXPECT_EQ(labelFor(halves, QDate(2001, 5, 15)), QStringLiteral("\"2000/2001 H2\""));
    EXPECT_EQ(labelFor(halves, QDate(2001, 2, 15)), QStringLiteral("\"2000/2001 H1\""));
    EXPECT_EQ(labelFor(halves, QDate(2001, 10, 1)), QStringLiteral("\"2001/2002 H1\""));
    EXPECT_EQ(labelFor(halves, QDate(2001, 3, 31)), QStringLiteral("\"2000/2001 H1\""));

    // Halves starting 1 April (Q1) and 1 October (Q3): M3 greater than M1,
    // the same template filled with M3, M1 and both labels (none, +1), "yyyy/yy".
    const QString later = fiscalPrefix(true)
        + fill(tmpl, QStringList{QStringLiteral("10"), QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("4"),
                                 QStringLiteral("4"), QStringLiteral("1")}
                         + splitLabel(false, true, sep, QString(), QStringLiteral("+1")) + QStringList{QStringLiteral("H2")}
                         + splitLabel(false, true, sep, QString(), QStringLiteral("+1")) + QStringList{QStringLiteral("H1")});
    // With the titles swapped and the second year as two digits: 2000-11-15 has qvTest true, keeps
    // qvYr 2000 and gives 2000/ plus Remainder(2001,100), 2000/1 H2; 2001-02-15 moves qvYr back to
    // 2000 for the same label; 2001-05-15 takes the else branch, 2001/2 H1.
    EXPECT_EQ(labelFor(later, QDate(2000, 11, 15)), QStringLiteral("\"2000/1 H2\""));
    EXPECT_EQ(labelFor(later, QDate(2001, 2, 15)), QStringLiteral("\"2000/1 H2\""));
    EXPECT_EQ(labelFor(later, QDate(2001, 5, 15)), QStringLiteral("\"2001/2 H1\""));

    // Halves starting 1 July (Q1) and 1 January (Q3), "yy/yy" with "-".
    const char *q3January = "if qvMn < %d OR ( qvMn = %d AND qvDy < %d ) then ToText(%sqvYr%s%s,0,\"\")+\"%s\"+ToText(%sqvYr%s%s,0,\"\")+\" %s\""
                            "else ToText(%sqvYr%s%s,0,\"\")+\"%s\"+ToText(%sqvYr%s%s,0,\"\")+\" %s\"";
    const QString dash = QStringLiteral("-");
    // One test splits the year at 1 July: before it the label runs from the previous year and is
    // H2 (2001-03-01 gives 0-1 H2), from it on it runs from this year and is H1 (2001-08-01 gives
    // 1-2 H1).
    const QString january = fiscalPrefix(true)
        + fill(q3January, QStringList{QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("1")}
                              + splitLabel(true, true, dash, QStringLiteral("-1"), QString()) + QStringList{QStringLiteral("H2")}
                              + splitLabel(true, true, dash, QString(), QStringLiteral("+1")) + QStringList{QStringLiteral("H1")});
    EXPECT_EQ(labelFor(january, QDate(2001, 3, 1)), QStringLiteral("\"0-1 H2\""));
    EXPECT_EQ(labelFor(january, QDate(2001, 8, 1)), QStringLiteral("\"1-2 H1\""));

    // Halves starting 1 January: the full-year template.
    const char *calendar = "if qvMn < %d OR ( qvMn = %d AND qvDy < %d ) then ToText(%sqvYr%s,0,\"\")+\" %s\"else ToText(%sqvYr%s,0,\"\")+\" %s\"";
    // With only two pieces per year, Remainder( and ,100) wrap qvYr directly: 2005 gives 5, H1
    // before 1 July and H2 from it on.
    const QString plain = fiscalPrefix(true)
        + fill(calendar, {QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("Remainder("),
                          QStringLiteral(",100)"), QStringLiteral("H1"), QStringLiteral("Remainder("), QStringLiteral(",100)"),
                          QStringLiteral("H2")});
    EXPECT_EQ(labelFor(plain, QDate(2005, 6, 30)), QStringLiteral("\"5 H1\""));
    EXPECT_EQ(labelFor(plain, QDate(2005, 7, 1)), QStringLiteral("\"5 H2\""));
}

TEST(GeneratedFormulas, FiscalQuarters)
{
    // The split-year templates: " if ... else (  if ... else ( ... else LAST ; )))".
    const auto nested = [](int levels) {
        // One level tests a start date, labels the dates before it, and otherwise opens the next
        // level in (. Each level takes 11 arguments: month, month, day, then the eight of a label.
        const QString level = QStringLiteral(
            " if qvMn < %d OR ( qvMn = %d AND qvDy < %d ) then ToText(%sqvYr%s%s,0,\"\")+\"%s\"+ToText(%sqvYr%s%s,0,\"\")+\" %s\" else ( ");
        QString t;
        for (int i = 0; i < levels; ++i)
            t += level;
        t.chop(8); // the last " else ( "
        // The final else labels what no level caught, and levels-1 parentheses close the ( opened
        // by every level but the last. It takes eight arguments, so nested(4) needs 4 * 11 + 8 =
        // 52.
        t += QStringLiteral(" else ToText(%sqvYr%s%s,0,\"\")+\"%s\"+ToText(%sqvYr%s%s,0,\"\")+\" %s\" ; ") + QString(levels - 1, QLatin1Char(')'));
        // Returned as Latin-1 bytes because fill walks a char pointer.
        return t.toLatin1();
    };
    const QByteArray four = nested(4);
    // Guards the template's shape before it is filled.
    ASSERT_EQ(four.count("if qvMn"), 4);
    ASSERT_TRUE(four.endsWith("+\" %s\" ; )))"));

    // Quarters starting 6 April (Q1), 6 July (Q2), 6 October (Q3) and 6 January
    // (Q4); "yyyy/yy" with "/": c0 is Q4, c1 Q1, c2 Q2, c3 Q3 and P is 2.
    const QString s = QStringLiteral("/");
    // The eight arguments of a quarter label: a four-digit first year, /, a two-digit second year,
    // then the title.
    const auto label = [&](const QString &o1, const QString &o2, const char *title) {
        return splitLabel(false, true, s, o1, o2) + QStringList{QLatin1String(title)};
    };
    // The three numbers a level compares against: the month twice, then the day.
    const auto start = [](int m, int d) { return QStringList{QString::number(m), QString::number(m), QString::number(d)}; };
    const QString minus = QStringLiteral("-1"), plus = QStringLiteral("+1");
    // Walking 2001-01-06: not before 6 January but before 6 April, so Fourth Quarter, labelled
    // from qvYr-1 to qvYr, 2000/1. 2001-01-03 is caught by the first level, 2001-07-05 by the
    // third, and 2001-10-06 passes every level to the final branch.
    const QString quarters = fiscalPrefix(true)
        + fill(four.constData(), start(1, 6) + label(minus, QString(), "Third Quarter") // c3 before 6 January
                                     + start(4, 6) + label(minus, QString(), "Fourth Quarter") // c0: P > 1
                                     + start(7, 6) + label(QString(), plus, "First Quarter")   // c1
                                     + start(10, 6) + label(QString(), plus, "Second Quarter") // c2
                                     + label(QString(), plus, "Third Quarter"));               // c3 from 6 October
    EXPECT_EQ(labelFor(quarters, QDate(2001, 1, 3)), QStringLiteral("\"2000/1 Third Quarter\""));
    EXPECT_EQ(labelFor(quarters, QDate(2001, 1, 6)), QStringLiteral("\"2000/1 Fourth Quarter\""));
    EXPECT_EQ(labelFor(quarters, QDate(2001, 4, 6)), QStringLiteral("\"2001/2 First Quarter\""));
    EXPECT_EQ(labelFor(quarters, QDate(2001, 7, 5)), QStringLiteral("\"2001/2 First Quarter\""));
    EXPECT_EQ(labelFor(quarters, QDate(2001, 10, 6)), QStringLiteral("\"2001/2 Third Quarter\""));

    // Calendar quarters (Q1 starts 1 January), four-digit years: three levels.
    const char *calendar =
        " if qvMn < %d OR ( qvMn = %d AND qvDy < %d ) then ToText(%sqvYr%s,0,\"\")+\" %s\" else (  if qvMn < %d OR ( qvMn = %d AND qvDy < %d ) "
        "then ToText(%sqvYr%s,0,\"\")+\" %s\" else (  if qvMn < %d OR ( qvMn = %d AND qvDy < %d ) then ToText(%sqvYr%s,0,\"\")+\" %s\" "
        "else ToText(%sqvYr%s,0,\"\")+\" %s\" ; ))";
    // Empty prefix and suffix leave qvYr as four digits.
    const QStringList year{QString(), QString()};
    // Three tests split at 1 April, 1 July and 1 October; 2001-12-31 passes all of them to Q4,
    // while 2001-01-01 is before 1 April and so Q1.
    const QString plain = fiscalPrefix(true)
        + fill(calendar, start(4, 1) + year + QStringList{QStringLiteral("Q1")} + start(7, 1) + year + QStringList{QStringLiteral("Q2")}
                             + start(10, 1) + year + QStringList{QStringLiteral("Q3")} + year + QStringList{QStringLiteral("Q4")});
    EXPECT_EQ(labelFor(plain, QDate(2001, 5, 20)), QStringLiteral("\"2001 Q2\""));
    EXPECT_EQ(labelFor(plain, QDate(2001, 12, 31)), QStringLiteral("\"2001 Q4\""));
    EXPECT_EQ(labelFor(plain, QDate(2001, 1, 1)), QStringLiteral("\"2001 Q1\""));

    // Another quarter (Q4) starts on 1 January: quarters from 1 April, "yyyy/yy".
    // c0 is Q4, labelled (-1, none); the quarters before it (none, +1).
    const QString three = fiscalPrefix(true)
        + fill(nested(3).constData(), start(4, 1) + label(minus, QString(), "Q4") + start(7, 1) + label(QString(), plus, "Q1")
                                           + start(10, 1) + label(QString(), plus, "Q2") + label(QString(), plus, "Q3"));
    // 2001-02-10 is before 1 April, so it is Q4 of the year that began the previous April, 2000/1;
    // later dates are labelled from this year, 2001/2.
    EXPECT_EQ(labelFor(three, QDate(2001, 2, 10)), QStringLiteral("\"2000/1 Q4\""));
    EXPECT_EQ(labelFor(three, QDate(2001, 5, 10)), QStringLiteral("\"2001/2 Q1\""));
    EXPECT_EQ(labelFor(three, QDate(2001, 9, 30)), QStringLiteral("\"2001/2 Q2\""));
    EXPECT_EQ(labelFor(three, QDate(2001, 11, 10)), QStringLiteral("\"2001/2 Q3\""));
}

TEST(FormulaErrors, BadInputsGiveACodeAndAPreciseText)
{
    // Each case: the text, the code compiling must report, and its exact message.
    const std::vector<std::tuple<const char *, int, const char *>> cases = {
        {"(1 + 2", FormulaSyntaxError, "The ) closing the ( at character 1 is missing. At character 7: the end of the formula."},
        {"(1;", FormulaSyntaxError, "The ) closing the ( at character 1 is missing. At character 4: the end of the formula."},
        {"Left('abc', 2", FormulaSyntaxError, "The ) closing the ( at character 5 is missing. At character 14: the end of the formula."},
        {"Left('abc', (1 + 2) 3", FormulaSyntaxError, "The ) closing the ( at character 5 is missing. At character 21: \"3\"."},
        {"NumberVar x := 1;\r\n// total\r\nx + {Orders.Amont}", FormulaUnknownName,
         "The field {Orders.Amont} is not in the report. At character 34 (line 3, column 5): \"{Orders.Amont}\"."},
        {"1 +\n", FormulaSyntaxError, "The formula ends where a value is expected. At character 5 (line 2, column 1): the end of the formula."},
        {"[1, 2", FormulaSyntaxError, "The ] closing the [ at character 1 is missing. At character 6: the end of the formula."},
        {"1 + 2)", FormulaSyntaxError, "This ) has no matching (. At character 6: \")\"."},
        {"1 2", FormulaSyntaxError, "An operator or a ; is missing before this text. At character 3: \"2\"."},
        {"1 +", FormulaSyntaxError, "The formula ends where a value is expected. At character 4: the end of the formula."},
        {"1 + * 2", FormulaSyntaxError,
         "A number, currency amount, boolean, date, time, date-time or string is expected here. At character 5: \"*\"."},
        {"if TRUE 1", FormulaSyntaxError, "The word then is missing. At character 9: \"1\"."},
        {"\"abc", FormulaSyntaxError, "The string has no closing double quote. At character 1: \"\"abc\"."},
        {"'it''s", FormulaSyntaxError, "The string has no closing quote. At character 1: \"'it''s\"."},
        {"{Orders.Amount", FormulaSyntaxError, "The } closing the reference is missing. At character 1: \"{Orders.Amount\"."},
        {"{Amount}", FormulaSyntaxError,
         "A field reference is written {Table.Field}, a formula {@Name} and a parameter {?Name}. At character 1: \"{Amount}\"."},
        {"1 @ 2", FormulaSyntaxError, "The character @ is not allowed here. At character 3: \"@\"."},
        {"a = 1 : 2", FormulaSyntaxError, "A : must be followed by = to assign a value. At character 7: \":\"."},
        {"1 := 2", FormulaSyntaxError,
         "Only a variable or an element of an array variable can be given a value with :=. At character 3: \":=\"."},
        {"NumberVar then := 1", FormulaSyntaxError, "A variable name is expected here. At character 11: \"then\"."},
        {"Foo(1)", FormulaUnknownName, "The function Foo does not exist. At character 1: \"Foo(1)\"."},
        {"{Orders.Nope} > 1", FormulaUnknownName, "The field {Orders.Nope} is not in the report. At character 1: \"{Orders.Nope}\"."},
        {"{Nope.X}", FormulaUnknownName, "The table Nope is not in the report. At character 1: \"{Nope.X}\"."},
        {"{@Missing} + 1", FormulaUnknownName, "The formula @Missing does not exist. At character 1: \"{@Missing}\"."},
        {"{?Missing}", FormulaUnknownName, "The parameter ?Missing does not exist. At character 1: \"{?Missing}\"."},
        {"qvYr + 1", FormulaUnknownName, "The name qvYr is neither a declared variable nor a function. At character 1: \"qvYr\"."},
        {"x := 1", FormulaUnknownName,
         "The variable x must be declared (for example NumberVar x) before it is given a value. At character 1: \"x\"."},
        {"1 + \"a\"", FormulaTypeError, "+ cannot be applied to a number and a string. At character 1: \"1 + \"a\"\"."},
        {"Left('a')", FormulaTypeError, "Left takes 2 arguments, not 1. At character 1: \"Left('a')\"."},
        {"Mid(1, 2)", FormulaTypeError, "A string is expected here as argument 1 of Mid, not a number. At character 5: \"1\"."},
        {"ToText()", FormulaTypeError, "ToText takes 1, 2, 3 or 4 arguments, not 0. At character 1: \"ToText()\"."},
        {"if 1 then 2", FormulaTypeError, "The condition after if must be a boolean, not a number. At character 4: \"1\"."},
        {"NumberVar x := 'a'", FormulaTypeError, "The variable x is a number and cannot take a string. At character 16: \"'a'\"."},
        {"StringVar x; NumberVar x", FormulaTypeError,
         "The variable x is already declared as a string. At character 14: \"NumberVar x\"."},
        {"Date(2000,13,1)", FormulaTypeError, "Date(2000,13,1) is not a valid date. At character 1: \"Date(2000,13,1)\"."},
        {"1 / 0", FormulaTypeError, "Division by zero. At character 1: \"1 / 0\"."},
        {"(1+2)/0", FormulaTypeError, "Division by zero. At character 1: \"(1+2)/0\"."},
        {"((1+2)) mod 0", FormulaTypeError, "Division by zero. At character 1: \"((1+2)) mod 0\"."},
        {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
         FormulaSyntaxError,
         "The number is too small: it is closer to 0 than any number a formula can hold. At character 1: "
         "\"0.00000000000000000000000000000000000000...\"."},
        // Invisible characters are named by their code, never shown raw.
        {"1 +\u20282", FormulaSyntaxError, "The character U+2028 is not allowed here. At character 4: \"<U+2028>\"."},
        {"1\u3000+ 2", FormulaSyntaxError, "The character U+3000 is not allowed here. At character 2: \"<U+3000>\"."},
        {"1 +\u200B2", FormulaSyntaxError, "The character U+200B is not allowed here. At character 4: \"<U+200B>\"."},
        {"1 +\u20292", FormulaSyntaxError, "The character U+2029 is not allowed here. At character 4: \"<U+2029>\"."},
        {"'a\u2028b' + 1", FormulaTypeError, "+ cannot be applied to a string and a number. At character 1: \"'a<U+2028>b' + 1\"."},
        {"Sum({Orders.Amount}, \"Hour\u00ADly\")", FormulaTypeError,
         "\"Hour<U+00AD>ly\" is not a group condition name such as \"Monthly\". At character 22: \"\"Hour<U+00AD>ly\"\"."},
        {"[1, 'a']", FormulaTypeError,
         "All elements of an array must have one type; this is a string, the first is a number. At character 5: \"'a'\"."},
        {"Sum({Orders.Amount}, \"Hourly\")", FormulaTypeError,
         "\"Hourly\" is not a group condition name such as \"Monthly\". At character 22: \"\"Hourly\"\"."},
        {"Average({Customer.Name})", FormulaTypeError,
         "A number or currency amount is expected here as argument 1 of Average, not a string. At character 9: \"{Customer.Name}\"."},
        {"Sum(1 + 2)", FormulaTypeError,
         "A field or formula reference is expected here as argument 1 of Sum, not a number. At character 5: \"1 + 2\"."},
        {"'a' in 1 to 5", FormulaTypeError, "a string cannot be compared with the elements of a number range. At character 1: \"'a' in 1 to 5\"."},
        {"NOT 1", FormulaTypeError, "NOT needs a boolean, not a number. At character 5: \"1\"."},
        {"TRUE AND 'x'", FormulaTypeError, "AND needs booleans on both sides; this is a string. At character 10: \"'x'\"."},
    };
    // Each case gets a new program; compiling must fail with both the code and the full text.
    for (const auto &[text, code, message] : cases) {
        FormulaProgram program(formulaReport());
        EXPECT_LT(program.compileText(QString::fromUtf8(text), QStringLiteral("t")), 0) << text;
        EXPECT_EQ(program.error().code, code) << text;
        EXPECT_EQ(program.errorText().toStdString(), std::string(message)) << text;
    }
}

TEST(FormulaErrors, ReferencesAndCycles)
{
    ReportDefinition r = formulaReport();
    // A and B refer to each other; B writes {@a}, which finds A regardless of case.
    r.formulas.append({QStringLiteral("A"), QStringLiteral("{@B} + 1")});
    r.formulas.append({QStringLiteral("B"), QStringLiteral("{@a}")});
    r.formulas.append({QStringLiteral("Self"), QStringLiteral("1 + {@Self}")});
    r.formulas.append({QStringLiteral("Broken"), QStringLiteral("1 +")});
    r.formulas.append({QStringLiteral("Uses Broken"), QStringLiteral("{@Broken} * 2")});
    // References to one formula written in two cases.
    r.formulas.append({QStringLiteral("Twice"), QStringLiteral("{@GroupBy1} + {@groupby1}")});
    // A formula with only a declaration has no value to give.
    r.formulas.append({QStringLiteral("Quiet"), QStringLiteral("StringVar q;")});
    FormulaProgram p(r);
    // The cycle is reported from whichever formula compilation starts at, naming the other member.
    EXPECT_LT(p.compileFormula(QStringLiteral("A")), 0);
    EXPECT_EQ(p.error().code, FormulaRecursion);
    EXPECT_EQ(p.errorText(), QStringLiteral("The formulas @A and @B refer to each other in a cycle of 2 formulas. "
                                            "At character 1: \"{@B}\"."));
    EXPECT_LT(p.compileFormula(QStringLiteral("B")), 0);
    EXPECT_EQ(p.errorText(), QStringLiteral("The formula @B is in the cycle of 2 formulas through @A. At character 1: \"{@a}\"."));
    // compileFormula also takes the {@Name} form; the position points at Self's own reference
    // inside its text.
    EXPECT_LT(p.compileFormula(QStringLiteral("{@Self}")), 0);
    EXPECT_EQ(p.error().code, FormulaRecursion);
    EXPECT_EQ(p.errorText(), QStringLiteral("The formula @Self refers to itself, directly or through other formulas. "
                                            "At character 5: \"{@Self}\"."));
    // An error inside a referenced formula is reported with that formula's name in front.
    EXPECT_LT(p.compileFormula(QStringLiteral("Uses Broken")), 0);
    EXPECT_EQ(p.errorText(), QStringLiteral("In the formula @Broken: The formula ends where a value is expected. "
                                            "At character 4: the end of the formula."));
    // The @ prefix and any case find the formula; Twice adds GroupBy1 to itself and is typed
    // string.
    EXPECT_GE(p.compileFormula(QStringLiteral("@twice")), 0);
    EXPECT_EQ(p.resultType(p.compileFormula(QStringLiteral("Twice"))), FormulaType::scalar(ValueKind::String));
    // Referring to a formula that gives no value is refused where the reference is compiled.
    EXPECT_LT(p.compileText(QStringLiteral("{@Quiet}"), QStringLiteral("t")), 0);
    EXPECT_EQ(p.errorText(), QStringLiteral("The formula @Quiet gives no value. At character 1: \"{@Quiet}\"."));
    EXPECT_LT(p.compileFormula(QStringLiteral("Nope")), 0);
    EXPECT_EQ(p.error().code, FormulaUnknownName);

    // A selection must be boolean; an empty one selects everything.
    EXPECT_LT(p.compileText(QStringLiteral("1 + 1"), QStringLiteral("sel"), true), 0);
    EXPECT_EQ(p.errorText(), QStringLiteral("The formula must give a boolean (TRUE or FALSE), not a number. At character 1: \"1 + 1\"."));
    // A selection of blanks compiles and isTrue holds, so every record is selected.
    const int all = p.compileText(QStringLiteral("  "), QStringLiteral("sel"), true);
    ASSERT_GE(all, 0);
    FakeContext c(&p);
    EXPECT_TRUE(p.isTrue(all, c));
}

TEST(FormulaErrors, KeywordsAndNamesIgnoreCase)
{
    // Keywords, function names and variable names are all matched without regard to case.
    runTable({
        {"whileprintingrecords; numbervar x := 2; X * 2", "4"},
        {"WHILEREADINGRECORDS; STRINGVAR ARRAY A := ['x']; a[1]", "\"x\""},
        {"If 1 In 1 To 2 Then 'y' Else 'n'", "\"y\""},
        {"TOTEXT(1,0)", "\"1\""},
        {"not false and true", "TRUE"},
    });
}
