// Hostile report files: each class of input is refused at its place with a
// message that says what was expected, and the nearest good input still loads.

#include "printengine/model/reportlimits.h"
#include "printengine/model/reportloader.h"

#include <QByteArray>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace qv::pe;

namespace {

// One hostile input: the whole file text, the 1-based line and column the loader must report for
// it, and a fragment of the expected message.
struct Refusal
{
    // Label printed with every failed expectation, so the failing case can be told apart.
    const char *name;
    QByteArray text;
    int line;
    int column;
    // Matched with contains(), not equality, so a case may give only the telling part of a longer
    // message.
    const char *message;
};

// Loads each case under the same file name and checks that it is refused at exactly the given line
// and column, with a message holding the given fragment.
void expectRefusals(std::initializer_list<Refusal> cases)
{
    for (const Refusal &c : cases) {
        LoadError error;
        const auto report = loadReportData(c.text, QStringLiteral("hostile.rpt"), &error);
        // When a hostile text does load, the error fields hold nothing useful, so the place and
        // message checks are skipped for that case.
        EXPECT_FALSE(report) << c.name;
        if (report)
            continue;
        // The full error text goes into every failure so a wrong place can be read next to what
        // the loader said.
        EXPECT_EQ(error.line, c.line) << c.name << ": " << error.text().toStdString();
        EXPECT_EQ(error.column, c.column) << c.name << ": " << error.text().toStdString();
        EXPECT_TRUE(error.message.contains(QString::fromUtf8(c.message))) << c.name << ": " << error.text().toStdString();
    }
}

// Loads a text that must succeed and hands back the optional report, so the caller can ASSERT on
// it before reading fields.
std::optional<ReportDefinition> accepted(const QByteArray &text)
{
    LoadError error;
    auto report = loadReportData(text, QStringLiteral("fine.rpt"), &error);
    // On failure only the first 200 bytes of the input are printed, because several tests pass
    // texts of many megabytes.
    EXPECT_TRUE(report) << text.left(200).toStdString() << ": " << error.text().toStdString();
    return report;
}

//! "prefix[*a, *a, ...]" with \a count aliases to \a anchor.
QByteArray aliasList(const QByteArray &anchor, int count)
{
    // For anchor "s" and count 3 this yields "[*s, *s, *s]"; a count of 0 yields "[]".
    QByteArray list = "[";
    for (int i = 0; i < count; ++i)
        list += (i ? ", *" : "*") + anchor;
    return list + "]";
}

//! A report with a table T (field A) and one graph object whose options are \a options.
QByteArray graphReport(const QByteArray &options)
{
    return "format: 1\nsections:\n  - code: 8000\n    objects:\n"
           "      - {type: graph, x: 0, y: 0, graph: {type: bar, options: {"
           + options + "}}}\n";
}

//! The column (1-based) of the value \a options gives in graphReport's line 5.
int graphOptionColumn(const QByteArray &options)
{
    const QByteArray head = "      - {type: graph, x: 0, y: 0, graph: {type: bar, options: {";
    // The offset of the first ": " in options, plus 2 to step over it, plus 1 for a 1-based
    // column. For "pieSize: 33": 63 + 7 + 2 + 1 = 73, where "33" begins. Only the first option's
    // value is located this way.
    return int(head.size() + options.indexOf(": ") + 2 + 1);
}

} // namespace

// Expansion is counted per alias as the full size of what it refers to, so small texts that name
// big anchors many times are refused at the alias that crosses the bound.
TEST(LoaderRobustness, AliasesCountAtTheirExpandedSize)
{
    // A 1 MB text referred to 20,000 times: refused at the alias that passes
    // 64 MB, the 63rd (the text itself is the 64th MB), before anything is copied.
    const QByteArray big = "format: 1\ntitle: &s " + QByteArray(1 << 20, 'x') + "\ndescription: " + aliasList("s", 20000) + "\n";
    // A formula text of 16 KB aliased by 5,000 formulas: with the nodes of
    // each formula (16 bytes each besides their text) the 4,072nd passes 64 MB.
    QByteArray formulas = "format: 1\nformulas:\n  - {name: F0, text: &f \"" + QByteArray(16 << 10, 'y') + "\"}\n";
    for (int i = 1; i <= 5000; ++i)
        formulas += "  - {name: F" + QByteArray::number(i) + ", text: *f}\n";
    // Nine levels of ten aliases each: a billion strings when expanded.
    QByteArray laughs = "format: 1\nl0: &l0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    // Level L is written on line L + 2 as "lL: &lL" followed by ten aliases of level L - 1; each
    // level multiplies the expanded string count by ten.
    for (int level = 1; level <= 9; ++level)
        laughs += "l" + QByteArray::number(level) + ": &l" + QByteArray::number(level) + " "
                  + aliasList("l" + QByteArray::number(level - 1), 10) + "\n";

    expectRefusals({
        {"1 MB text aliased 20,000 times", big, 3, int(QByteArray("description: [").size()) + 62 * 4 + 1,
         "alias \"s\" takes the document beyond 67108864 bytes of expanded text"},
        {"formula text aliased 5,000 times", formulas, 3 + 4072, int(QByteArray("  - {name: F4072, text: ").size()) + 1,
         "alias \"f\" takes the document beyond 67108864 bytes"},
        {"billion laughs", laughs, 8, 20, "expected fewer or smaller aliases"},
    });

    // Well-formed YAML over a bound of the reader is no syntax fault.
    LoadError error;
    EXPECT_FALSE(loadReportData(laughs, QStringLiteral("laughs.rpt"), &error));
    // The refusal must come from the alias bound, whose message names the alias, not from the YAML
    // syntax stage.
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("alias \"l"))) << error.text().toStdString();

    // Aliases well within the budget still share their node.
    const auto report = accepted("format: 1\ntitle: &t Sales\ndescription: *t\nformulas:\n  - {name: A, text: &x \"1 + 2\"}\n"
                                 "  - {name: B, text: *x}\n");
    ASSERT_TRUE(report);
    // The second formula reads the anchored text through its alias.
    EXPECT_EQ(report->formulas.at(1).text, QStringLiteral("1 + 2"));
}

// Names of every kind reject C0, DEL and C1 control characters. The message gives the code point
// and its 1-based character position within the name.
TEST(LoaderRobustness, ControlCharactersInNamesAreRefused)
{
    const QByteArray table = "tables:\n  - {name: T, file: t.sqlite, table: t, fields: [{name: A, type: number}]}\n";
    // Most names start at column 12, just after "  - {name: " (11 characters). Escapes inside
    // double quotes produce the control characters the loader then sees.
    expectRefusals({
        {"NUL in a formula name", "format: 1\nformulas:\n  - {name: \"F\\0x\", text: a}\n", 3, 12,
         "formula name: expected a name without control characters, found U+0000 at character 2"},
        {"tab in a table name", "format: 1\ntables:\n  - {name: \"T\\tU\", file: t.sqlite, table: t, fields: [{name: A, type: number}]}\n",
         3, 12, "table name: expected a name without control characters, found U+0009 at character 2"},
        {"DEL in a field name", "format: 1\ntables:\n  - {name: T, file: t.sqlite, table: t, fields: [{name: \"A\\x7f\", type: number}]}\n",
         3, 57, "table \"T\" field name: expected a name without control characters, found U+007f at character 2"},
        {"C1 control in a parameter name", "format: 1\nparameters:\n  - {name: \"P\\x85\", type: string}\n", 3, 12,
         "parameter name: expected a name without control characters, found U+0085"},
        {"escape in a group name", "format: 1\n" + table + "groups:\n  - {name: \"\\eG\", field: \"{T.A}\"}\n", 5, 12,
         "group name: expected a name without control characters, found U+001b at character 1"},
        {"NUL in a section name", "format: 1\nsections:\n  - {code: 4000, name: \"D\\0\"}\n", 3, 24,
         "section 4000 name: expected a name without control characters"},
        {"NUL in a graph name", "format: 1\nsections:\n  - code: 8000\n    objects:\n"
                                "      - {type: graph, name: \"G\\0\", x: 0, y: 0, graph: {type: bar}}\n",
         5, 29, "section 8000 object name: expected a name without control characters"},
        {"NUL in a table's database table", "format: 1\ntables:\n  - {name: T, file: t.sqlite, table: \"t\\0\", fields: [{name: A, type: number}]}\n",
         3, 38, "table \"T\" table: expected a name without control characters"},
        {"NUL in a parameter's report name", "format: 1\nparameters:\n  - {name: P, type: string, reportName: \"s\\0\"}\n", 3, 41,
         "parameter \"P\" reportName: expected a name without control characters"},
    });

    // Free texts keep them as written.
    const auto report = accepted("format: 1\ntitle: \"a\\0b\\tc\"\ndescription: \"x\\x7fy\"\nformulas:\n  - {name: F, text: \"1\\t+ 2\"}\n");
    // Titles, descriptions and formula texts are free texts, so the same characters that names
    // refuse are kept here.
    ASSERT_TRUE(report);
    // The 5-character fromUtf8 overload keeps the embedded NUL, which a plain C string would end
    // at.
    EXPECT_EQ(report->title, QString::fromUtf8("a\0b\tc", 5));
    EXPECT_EQ(report->formulas.at(0).text, QStringLiteral("1\t+ 2"));
}

// Time values must lie from 00:00:00 to 23:59:59 with whole seconds. Dates, times and date-times
// are read only in their exact written forms.
TEST(LoaderRobustness, TimesAreTimesOfDayInWholeSeconds)
{
    const auto parameter = [](const char *type, const char *value) {
        return QByteArray("format: 1\nparameters:\n  - {name: P, type: ") + type + ", default: " + value + "}\n";
    };
    // Date cases reuse timeColumn because "date" and "time" have the same length, so their values
    // start at the same column.
    const int timeColumn = int(QByteArray("  - {name: P, type: time, default: ").size()) + 1;
    const int dateTimeColumn = int(QByteArray("  - {name: P, type: datetime, default: ").size()) + 1;
    expectRefusals({
        {"time 24:00:00", parameter("time", "24:00:00"), 3, timeColumn,
         "parameter \"P\" default: 24 is not an hour of the day; expected a time from 00:00:00 to 23:59:59, found the text \"24:00:00\""},
        {"date-time at 24:00:00", parameter("datetime", "2024-12-31T24:00:00"), 3, dateTimeColumn,
         "24 is not an hour of the day"},
        {"time with a fraction", parameter("time", "12:30:15.5"), 3, timeColumn,
         "parameter \"P\" default: fractions of a second are not kept; expected whole seconds (hh:mm:ss), found the text \"12:30:15.5\""},
        {"date-time with a fraction", parameter("datetime", "\"2024-01-02T03:04:05,250\""), 3, dateTimeColumn,
         "fractions of a second are not kept"},
        {"saved time with a fraction",
         "format: 1\ntables:\n  - {name: T, file: t.sqlite, table: t, fields: [{name: A, type: time}]}\n"
         "savedData:\n  - {table: T, rows: [[\"23:59:59.999\"]]}\n",
         5, 24, "saved data of table \"T\" field \"A\": fractions of a second are not kept"},
        // Only the written forms: nothing after a date, seconds always, no zone.
        {"date with a time", parameter("date", "2024-01-01T12:34:56"), 3, timeColumn, "expected a date (yyyy-mm-dd)"},
        {"time without seconds", parameter("time", "\"12:00\""), 3, timeColumn, "expected a time (hh:mm:ss)"},
        {"date-time with a zone", parameter("datetime", "2024-01-01T12:00:00Z"), 3, dateTimeColumn,
         "expected a date and time (yyyy-mm-ddThh:mm:ss)"},
        {"date-time with an offset", parameter("datetime", "\"2024-01-01T12:00:00+05:00\""), 3, dateTimeColumn,
         "expected a date and time"},
        {"date-time without seconds", parameter("datetime", "2024-01-01T12:00"), 3, dateTimeColumn, "expected a date and time"},
        {"date-time with a small t", parameter("datetime", "2024-01-01t12:00:00"), 3, dateTimeColumn, "expected a date and time"},
    });

    const auto report = accepted(parameter("time", "23:59:59") + "  - {name: Q, type: datetime, default: 2024-12-31T23:59:59}\n");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->parameters.at(0).defaultValue, QVariant(QTime(23, 59, 59)));
    EXPECT_EQ(report->parameters.at(1).defaultValue->toDateTime(), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
}

// A file holds one YAML document; a second document, or any non-comment text after "...", is
// refused at the start of the line where it begins.
TEST(LoaderRobustness, OneDocumentOnly)
{
    expectRefusals({
        {"second document", "format: 1\ntitle: a\n---\ntitle: b\n", 3, 1,
         "YAML syntax: a second document begins here; expected one document"},
        {"second document after an end marker", "format: 1\n...\n--- x\n", 3, 1, "a second document begins here"},
        {"text after the end marker", "format: 1\n...\ntitle: b\n", 3, 1,
         "YAML syntax: text after the end of the document (\"...\" at line 2) is not allowed; expected nothing after it but comments"},
        {"the report again after the end marker", "format: 1\ntitle: a\n...\n# again\nformat: 1\n", 5, 1,
         "text after the end of the document (\"...\" at line 3) is not allowed"},
        {"invalid text after the document", "format: 1\n...\n]\n", 3, 1, "text after the end of the document"},
        {"a scanner fault after the document", "format: 1\n...\n@x\n", 3, 1, "YAML syntax: found \"@\", which cannot start any token"},
    });
    // A leading "---" and a closing "..." with nothing after them still make one document.
    accepted("---\nformat: 1\n...\n");
    accepted("format: 1\n# only a comment after it\n");
}

// Places are counted in characters, so a two-byte UTF-8 character before the fault moves the
// column by one, not two.
TEST(LoaderRobustness, CharactersYamlRefusesArePlaced)
{
    // Control characters outside quoted escapes, U+FFFE and NUL: refused at
    // their line and column (in characters, as YAML counts them).
    const QByteArray nul(1, '\0');
    // "\x01" "b" is split so that b is not read as a further hex digit of the escape. "title: a"
    // is 8 characters, so the faulty character is at column 9.
    expectRefusals({
        {"control character in a title", "format: 1\ntitle: a\x01" "b\n", 2, 9,
         "YAML syntax: found the control character U+0001; expected printable text (of the control characters, YAML allows only tab and line ends)"},
        {"escape in a comment", "format: 1\n# note \x1b[1m\ntitle: a\n", 2, 8, "found the control character U+001B"},
        {"raw U+0080 after a two-byte character", "format: 1\ntitle: \xC3\xA9\xC2\x80\n", 2, 9, "found the control character U+0080"},
        {"U+FFFE", "format: 1\ntitle: x\ndescription: \xEF\xBF\xBE\n", 3, 14,
         "YAML syntax: found U+FFFE, which is not a character; expected printable text"},
        {"bell on a line of its own after CR LF lines", "format: 1\r\ntitle: a\r\n\x07\r\n", 3, 1, "found the control character U+0007"},
        {"control character deep in a large text", "format: 1\ndescription: \"" + QByteArray(100000, 'd') + "\"\ntitle: \x02\n", 3, 8,
         "found the control character U+0002"},
        {"NUL in a title", "format: 1\ntitle: a" + nul + "b\n", 2, 9,
         "found the character U+0000 (NUL), which a report cannot hold; expected text without it"},
        {"NUL after a two-byte character in a comment", "format: 1\n# \xC3\xA9" + nul + "\n", 2, 4, "found the character U+0000 (NUL)"},
    });

    // Invalid UTF-8 keeps its own message; a tab and an escaped NUL are text.
    expectRefusals({{"invalid UTF-8", "format: 1\ntitle: \xC3(\n", 2, 8, "expected UTF-8 text, found a byte that is not"}});
    // A raw tab inside quotes and the escape \0 are both accepted as text; the escape becomes a
    // NUL in the title.
    const auto report = accepted("format: 1\ntitle: \"a\tb\\0c\"\n");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->title, QString::fromUtf8("a\tb\0c", 5));
}

TEST(LoaderRobustness, GraphOptionsTakeTheirListedValues)
{
    // Each option is paired by index with the message in messages. Each one lies just outside its
    // listed set or range.
    const QByteArray options[] = {"viewingAngle: 0", "viewingAngle: -1", "pieSize: 33", "markerShape: 2", "markerShape: 0",
                                  "legendPosition: 6"};
    const char *messages[] = {
        "graph options viewingAngle: the graph option viewingAngle takes whole numbers from 1 to 16, found the text \"0\"",
        "the graph option viewingAngle takes whole numbers from 1 to 16, found the text \"-1\"",
        "graph options pieSize: the graph option pieSize takes one of 0, 16, 32, 48, 64, found the text \"33\"",
        "the graph option markerShape takes one of 1, 4, 5, 8, found the text \"2\"",
        "the graph option markerShape takes one of 1, 4, 5, 8, found the text \"0\"",
        "the graph option legendPosition takes whole numbers from 0 to 5",
    };
    // Each option is loaded in its own report so that one refusal cannot hide another.
    for (std::size_t i = 0; i < std::size(options); ++i)
        expectRefusals({{options[i].constData(), graphReport(options[i]), 5, graphOptionColumn(options[i]), messages[i]}});

    // Holds one listed value of each option, including the lowest viewingAngle, 1.
    const auto report = accepted(graphReport("pieSize: 16, markerShape: 5, viewingAngle: 1"));
    ASSERT_TRUE(report);
    ASSERT_EQ(report->graphs.size(), 1);
    // Options are stored by number: pieSize at 3, markerShape at 8 and viewingAngle at 11, the
    // same indexes limits::graphOptions uses below.
    EXPECT_EQ(report->graphs.at(0).options[3], 16);
    EXPECT_EQ(report->graphs.at(0).options[8], 5);
    EXPECT_EQ(report->graphs.at(0).options[11], 1);

    // The run keeps its "no choice" and refuses what a file refuses.
    const Limit &pieSize = limits::graphOptions[3].limit;
    // holdsForRun allows -1 as "no choice", but holds, the check used for files, refuses it. A
    // value outside the list, such as 33, is refused by both.
    EXPECT_TRUE(pieSize.holdsForRun(-1));
    EXPECT_FALSE(pieSize.holdsForRun(33));
    EXPECT_FALSE(pieSize.holds(-1));
    // For viewingAngle, 0 is not a "no choice" value, so the run refuses it as a file does.
    EXPECT_FALSE(limits::graphOptions[11].limit.holdsForRun(0));
}

// 5000 tables, 5000 wide-table fields, 5000 formulas, 4999 links, 5000 sort fields and 5000
// formula objects in one file. The test checks that every name resolves and that lists keep their
// written order.
TEST(LoaderRobustness, LargeGeneratedReportsLoadWhole)
{
    // Many tables linked in a chain, one wide table sorted on all its fields,
    // and many objects naming formulas: every reference is resolved (in any
    // case of letters) and kept in order.
    constexpr int n = 5000;
    QByteArray y = "format: 1\ntables:\n";
    for (int i = 0; i < n; ++i)
        y += "  - {name: T" + QByteArray::number(i) + ", file: x.sqlite, table: t, fields: [{name: A, type: number}]}\n";
    y += "  - name: Wide\n    file: x.sqlite\n    table: w\n    fields:\n";
    for (int i = 0; i < n; ++i)
        y += "      - {name: F" + QByteArray::number(i) + ", type: string}\n";
    y += "formulas:\n";
    for (int i = 0; i < n; ++i)
        y += "  - {name: Formula " + QByteArray::number(i) + ", text: \"1\"}\n";
    y += "links:\n";
    for (int i = 0; i + 1 < n; ++i)
        y += "  - {from: T" + QByteArray::number(i) + ".A, to: " + (i % 2 ? "t" : "T") + QByteArray::number(i + 1) + ".a}\n";
    y += "sort:\n";
    for (int i = n - 1; i >= 0; --i)
        y += "  - {field: \"{wide.f" + QByteArray::number(i) + "}\"}\n";
    y += "sections:\n  - code: 4000\n    objects:\n";
    for (int i = 0; i < n; ++i)
        y += "      - {type: formula, formula: FORMULA " + QByteArray::number(i) + ", x: 0, y: 0}\n";

    const auto report = accepted(y);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->tables.size(), n + 1);
    ASSERT_EQ(report->links.size(), n - 1);
    EXPECT_EQ(report->links.at(0).fromTable, QStringLiteral("T0"));
    // Link 1 (i = 1, odd) keeps its target written as "t2", not as the table's own name "T2".
    EXPECT_EQ(report->links.at(1).toTable, QStringLiteral("t2"));
    EXPECT_EQ(report->links.at(n - 2).toField, QStringLiteral("a"));
    ASSERT_EQ(report->sortFields.size(), n);
    EXPECT_EQ(report->sortFields.at(0).field, QStringLiteral("{wide.f%1}").arg(n - 1));
    const ReportSection &details = report->sections.at(report->sectionIndex(4000));
    ASSERT_EQ(details.objects.size(), n);
    EXPECT_EQ(details.objects.at(n - 1).formula, QStringLiteral("FORMULA %1").arg(n - 1));

    // One wrong name among them is still found.
    QByteArray wrong = y;
    // Only the last link, from T4998, targets T4999, so exactly one reference becomes unknown.
    wrong.replace("to: T4999.a", "to: T5000.a");
    // 2 lines for format and "tables:", n table lines, 4 lines heading Wide, n field lines,
    // "formulas:" and n formulas, "links:" and n - 1 links: this gives the line of the last link.
    const int lastLinkLine = 2 + n + 4 + n + 1 + n + 1 + (n - 1);
    expectRefusals({{"link to a missing table", wrong, lastLinkLine, int(QByteArray("  - {from: T4998.A, to: ").size()) + 1,
                     "link to: unknown table \"T5000\"; expected one of the report's tables"}});
}
