/*
 * Tests the YAML report loader. Two fixture reports are loaded and checked field by field, and the
 * section code scheme and the print order of sections are exercised. Other tests cover CRLF text
 * and saved rows, and a table of broken files that must each be refused with the expected line,
 * column and message. loadReport reads a path, while loadReportData and loadReportText take bytes
 * or text plus a file name that appears, made absolute, in errors. Further tests cut and alter the
 * sales report byte by byte so that only a crash can fail, and check YAML anchors and aliases.
 */
#include "printengine/model/lineends.h"
#include "printengine/model/reportloader.h"
#include "printengine/reportfixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qv::pe;

namespace {

// A refused report adds a failure carrying the loader's own "file:line:column: message" text and
// yields a default ReportDefinition, so the caller's later checks fail instead of dereferencing an
// empty result.
ReportDefinition load(const QString &path)
{
    LoadError error;
    const auto report = loadReport(path, &error);
    EXPECT_TRUE(report) << error.text().toStdString();
    return report ? *report : ReportDefinition();
}

// Lists the section codes in the order the report stores its sections, which is the print order
// the tests compare against.
QList<int> codes(const ReportDefinition &r)
{
    QList<int> list;
    for (const ReportSection &s : r.sections)
        list << s.code;
    return list;
}

// A small valid report that the broken cases below change one thing of.
const char *const minimal =
    "format: 1\n"
    "tables:\n"
    "  - name: T\n"
    "    file: t.sqlite\n"
    "    table: t\n"
    "    fields:\n"
    "      - {name: A, type: number}\n"
    "formulas:\n"
    "  - {name: F, text: \"{T.A}\"}\n"
    "groups:\n"
    "  - {name: G, field: \"{@F}\"}\n";

} // namespace

TEST(ReportLoader, SalesReport)
{
    const QString path = qv::test::salesReport();
    const ReportDefinition r = load(path);
    EXPECT_EQ(r.title, QStringLiteral("Sales by Region"));
    // The stored file name is the cleaned path, so the comparison does not depend on how the
    // fixture path was spelled.
    EXPECT_EQ(r.fileName, QDir::cleanPath(path));

    ASSERT_EQ(r.tables.size(), 2);
    EXPECT_EQ(r.tables[0].location.kind, TableLocation::Kind::SqliteFile);
    // A relative sqlite file name is resolved against the folder of the report, not the current
    // directory.
    EXPECT_EQ(r.tables[0].location.file, QDir::cleanPath(QFileInfo(path).absolutePath() + QStringLiteral("/sales.sqlite")));
    EXPECT_EQ(r.tables[1].location.table, QStringLiteral("orders"));
    EXPECT_EQ(r.tables[1].logon.database, QStringLiteral("sales"));
    EXPECT_EQ(r.tables[1].fields[3].type, FieldType::Currency);
    ASSERT_EQ(r.links.size(), 1);
    EXPECT_EQ(r.links[0].fromTable, QStringLiteral("Orders"));
    EXPECT_EQ(r.links[0].toField, QStringLiteral("CustomerId"));

    // formula() looks a formula up by name and returns null when there is none, hence the ASSERT
    // before dereferencing.
    const ReportFormula *ini = r.formula(QStringLiteral("quorvel ini"));
    ASSERT_TRUE(ini);
    // Formula text keeps CRLF line ends inside it.
    EXPECT_TRUE(ini->text.startsWith(QStringLiteral("[Report]\r\nGroupAccessList=1,2\r\n")));
    EXPECT_EQ(r.recordSelection, QStringLiteral("{@Date Range}"));
    EXPECT_TRUE(r.groupSelection.isEmpty());

    ASSERT_EQ(r.groups.size(), 2);
    EXPECT_EQ(r.groups[0].field, QStringLiteral("{@GroupBy1}"));
    EXPECT_EQ(r.groups[1].condition, 4); // monthly
    EXPECT_EQ(r.groups[0].direction, SortDirection::Ascending);
    ASSERT_EQ(r.sortFields.size(), 1);
    EXPECT_EQ(r.sortFields[0].direction, SortDirection::Descending);

    // Print order: headers outer to inner, footers inner to outer; two report footer sections.
    EXPECT_EQ(codes(r), (QList<int>{1000, 2000, 3000, 3001, 4000, 5001, 5000, 7000, 8000, 8025}));
    // sectionIndex turns a code into a position in sections; by the scheme area × 1000 + section ×
    // 25 + group, 5000 is area 5, section 0, group 0.
    const ReportSection &footer = r.sections[r.sectionIndex(5000)];
    EXPECT_EQ(footer.area(), Area::GroupFooter);
    EXPECT_EQ(footer.name, QStringLiteral("Group Footer #1"));
    EXPECT_EQ(r.sections[r.sectionIndex(8000)].name, QStringLiteral("Report Footer a"));
    ASSERT_EQ(footer.objects.size(), 1);
    EXPECT_EQ(footer.objects[0].kind, ReportObject::Kind::Summary);
    // The summary's group index 0 is the same group number that its footer code 5000 carries.
    EXPECT_EQ(footer.objects[0].group, 0);

    ASSERT_EQ(r.graphs.size(), 1);
    const ReportGraph &graph = r.graphs[0];
    // 8025 is area 8 (report footer) with section number 1, the second report footer section.
    EXPECT_EQ(graph.sectionCode, 8025);
    EXPECT_EQ(graph.position, 0);
    EXPECT_EQ(graph.name, QStringLiteral("Sales chart"));
    EXPECT_EQ(graph.options[2], 3);  // legend position
    EXPECT_EQ(graph.y.gridLines, 2);
    EXPECT_EQ(graph.texts[6], QStringLiteral("Amount"));
    EXPECT_EQ(graph.fonts[0].weight, 700);
    // A section lists the graphs it holds as indexes into r.graphs.
    EXPECT_EQ(r.sections[r.sectionIndex(8025)].graphs, QList<int>{0});

    ASSERT_EQ(r.parameters.size(), 1);
    const ReportParameter &p = r.parameters[0];
    EXPECT_EQ(p.type, ReportParameter::ValueType::Date);
    // A date default is loaded as a QDate inside the QVariant, not as text.
    EXPECT_EQ(p.defaultValue, QVariant(QDate(2024, 1, 1)));
    ASSERT_EQ(p.defaults.size(), 2);
    EXPECT_EQ(p.defaults[1].value, QVariant(QDate(2024, 7, 1)));
    EXPECT_EQ(p.defaults[1].description, QStringLiteral("Mid year"));
    EXPECT_EQ(p.pickListSort, ReportParameter::PickListSort::AlphaAscending);
    // The sales report has no savedData key, so there is nothing saved to replay.
    EXPECT_FALSE(r.hasSavedData());
}

TEST(ReportLoader, FieldColumns)
{
    // column: is kept as written; a field without it keeps it empty (its name decides).
    LoadError error;
    // loadReportData takes the YAML as bytes and uses the given name only for placing errors and
    // resolving paths.
    const auto report = loadReportData("format: 1\n"
                                       "tables:\n"
                                       "  - name: Lines\n"
                                       "    file: t.sqlite\n"
                                       "    table: order_lines\n"
                                       "    fields:\n"
                                       "      - {name: LineId, type: number, column: Order_Line_Id}\n"
                                       "      - {name: Amount, type: currency}\n"
                                       "      - {name: Line No, type: number, column: \"line no\"}\n",
                                       QStringLiteral("columns.rpt"), &error);
    ASSERT_TRUE(report) << error.text().toStdString();
    const QList<TableField> &fields = report->tables.at(0).fields;
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0].column, QStringLiteral("Order_Line_Id"));
    // With a column given, readsColumn matches that column name regardless of case.
    EXPECT_TRUE(fields[0].readsColumn(QStringLiteral("order_line_id")));
    EXPECT_TRUE(fields[1].column.isEmpty());
    // With no column, the field name decides, again without regard to case.
    EXPECT_TRUE(fields[1].readsColumn(QStringLiteral("AMOUNT")));
    // Inner spaces in a column are kept; only leading or trailing spaces are refused, as the
    // broken cases show.
    EXPECT_EQ(fields[2].column, QStringLiteral("line no"));
    EXPECT_EQ(fields[2].type, FieldType::Number);
}

TEST(ReportLoader, CustomerReport)
{
    const ReportDefinition r = load(qv::test::customerReport());
    ASSERT_EQ(r.tables.size(), 1);
    // A query keeps the CRLF line ends of the file.
    EXPECT_EQ(r.tables[0].location.query, QStringLiteral("SELECT customer_id, name, region\r\nFROM customers"));
    EXPECT_TRUE(r.groups.isEmpty());
    // Areas without a section in the file get one empty section.
    EXPECT_EQ(codes(r), (QList<int>{1000, 2000, 4000, 7000, 8000}));
    ASSERT_EQ(r.parameters.size(), 1);
    const ReportParameter &p = r.parameters[0];
    EXPECT_EQ(p.defaultValue, QVariant(QStringLiteral("North")));
    ASSERT_EQ(p.defaults.size(), 4);
    EXPECT_EQ(p.defaults[0].description, QStringLiteral("Northern offices"));
    EXPECT_EQ(p.defaults[3].value, QVariant(QStringLiteral("West")));
    // A default value given without a description gets an empty one.
    EXPECT_TRUE(p.defaults[3].description.isEmpty());
    EXPECT_EQ(p.kind, ReportParameter::ValueKind::Discrete);
}

TEST(ReportLoader, SectionCodes)
{
    // sectionCode(area, section, group): group header with section 1 and group 0 is 3 × 1000 + 1 ×
    // 25 + 0 = 3025, and with section 0 and group 1 it is 3001.
    EXPECT_EQ(sectionCode(Area::GroupHeader, 1, 0), 3025);
    EXPECT_EQ(sectionCode(Area::GroupHeader, 0, 1), 3001);
    EXPECT_EQ(sectionNoOfCode(3025), 1);
    EXPECT_EQ(groupNoOfCode(3001), 1);
    // The second argument is the number of groups. 5001 names group 1 of two, which is valid. 5002
    // names group 2, past the last. Area 6 is not in the scheme, and details (4000) take no group
    // number.
    EXPECT_TRUE(isValidSectionCode(5001, 2));
    EXPECT_FALSE(isValidSectionCode(5002, 2));
    EXPECT_FALSE(isValidSectionCode(6000, 2));
    EXPECT_FALSE(isValidSectionCode(4001, 2));

    // Two groups: headers outer to inner, footers inner to outer.
    const QString text = QString::fromLatin1(minimal) + QStringLiteral("  - {name: H, field: \"{T.A}\"}\n");
    LoadError error;
    const auto r = loadReportText(text, QStringLiteral("two.rpt"), &error);
    ASSERT_TRUE(r) << error.text().toStdString();
    // With groups G (0) and H (1), headers run 3000 then 3001 and footers 5001 then 5000.
    EXPECT_EQ(codes(*r), (QList<int>{1000, 2000, 3000, 3001, 4000, 5001, 5000, 7000, 8000}));
}

TEST(ReportLoader, LineEndsAndSavedData)
{
    // Every line ends in CRLF, including the lines of the literal block scalar under text.
    const QByteArray text = "format: 1\r\n"
                            "tables:\r\n"
                            "  - {name: T, connection: {driver: QPSQL, host: db, port: 5432, database: sales, user: ann},\r\n"
                            "     table: t, fields: [{name: A, type: number}, {name: D, type: date}, {name: B, type: boolean}]}\r\n"
                            "formulas:\r\n"
                            "  - name: F\r\n"
                            "    text: |\r\n"
                            "      a\r\n"
                            "      b\r\n"
                            "savedData:\r\n"
                            "  - {table: T, rows: [[1, 2024-02-29, true], [2.5, ~, no]]}\r\n";
    LoadError error;
    const auto r = loadReportData(text, QStringLiteral("crlf.rpt"), &error);
    ASSERT_TRUE(r) << error.text().toStdString();
    // The block lines are joined with CRLF and the trailing line end is dropped, leaving "a\r\nb".
    EXPECT_EQ(r->formulas[0].text, QStringLiteral("a\r\nb"));
    EXPECT_EQ(r->tables[0].location.text(), QStringLiteral("QPSQL://ann@db:5432/sales"));
    ASSERT_EQ(r->savedData.size(), 1);
    ASSERT_EQ(r->savedData[0].rows.size(), 2);
    // The row values are typed by field: 1 becomes the double 1.0, 2024-02-29 becomes a QDate (a
    // valid leap day), and true becomes a bool.
    EXPECT_EQ(r->savedData[0].rows[0], (QList<QVariant>{1.0, QDate(2024, 2, 29), true}));
    // ~ loads as an invalid QVariant, the null of a saved row.
    EXPECT_FALSE(r->savedData[0].rows[1][1].isValid());
    EXPECT_TRUE(r->hasSavedData());
    // toCrLf turns a lone \r or \n into \r\n, keeps existing \r\n, and with Drop removes the
    // trailing line ends: "x\ry\r\nz\n\n" becomes "x\r\ny\r\nz".
    EXPECT_EQ(toCrLf(QStringLiteral("x\ry\r\nz\n\n"), TrailingLineEnds::Drop), QStringLiteral("x\r\ny\r\nz"));
}

TEST(ReportLoader, BrokenFilesAreRefusedWithPlace)
{
    // line and column are 1-based, as the empty file at 1, 1 shows; message is matched as a
    // substring, so a case can give just its distinctive part.
    struct Case { const char *name; QByteArray text; int line; int column; const char *message; };
    const QByteArray m(minimal);
    // Columns point at the offending token. In "  - {from: T.A, to: U.A}" the U sits at column 21.
    // In "format: 2" the value sits at column 9. For the deep nesting case, the root mapping is
    // level 1, so the 256th '[' at column 8 + 255 = 263 is the first one too deep.
    const Case cases[] = {
        {"empty", "", 1, 1, "the file is empty"},
        {"garbage", QByteArray("format: 1\ntitle: a\xff\xfe\x01"), 2, 9, "expected UTF-8 text"},
        {"nul", QByteArray("format: 1\n\0", 11), 2, 1, "found the character U+0000 (NUL)"},
        {"syntax", "format: 1\ntitle: [a, b\n", 3, 1,
         "YAML syntax: did not find expected ',' or ']' (while parsing a flow sequence started at line 2, column 8)"},
        {"tabs", "format: 1\ntables:\n\t- x\n", 3, 1, "YAML syntax: found a tab; expected spaces for indentation"},
        {"reserved character", "format: 1\n@title: x\n", 2, 1, "YAML syntax: found \"@\", which cannot start any token; expected"},
        {"top-level list", "- format: 1\n", 1, 1, "report: expected a mapping of keys, found a list"},
        {"top-level text", "just words\n", 1, 1, "report: expected a mapping of keys, found the text \"just words\""},
        {"a long text is shown by its start",
         "abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij\n", 1, 1,
         "report: expected a mapping of keys, found the text \"abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij"
         " abcde...\" (76 characters)"},
        {"deep nesting", "format: 1\ntitle: " + QByteArray(5000, '[') + QByteArray(5000, ']') + "\n", 2, 263,
         "nesting deeper than 256 levels; expected less deeply nested lists and mappings"},
        {"no format", "title: x\n", 1, 1, "report: missing key \"format\""},
        {"format 2", "format: 2\n", 1, 9, "format: expected a whole number from 1 to 1"},
        {"unknown key", "format: 1\ntitel: x\n", 2, 1, "report: unknown key \"titel\"; expected one of: format, title"},
        {"key twice", "format: 1\ntitle: a\ntitle: b\n", 3, 1, "report: key \"title\" given twice (first at line 2)"},
        {"title not text", "format: 1\ntitle: [a]\n", 2, 8, "title: expected a text, found a list"},
        {"duplicate formula name", "format: 1\nformulas:\n  - {name: F, text: a}\n  - {name: f, text: b}\n", 4, 12,
         "duplicate formula name \"f\" (first at line 3)"},
        {"duplicate table", "format: 1\ntables:\n  - {name: T, file: a, table: t, fields: [{name: A, type: number}]}\n"
                            "  - {name: T, file: a, table: t, fields: [{name: A, type: number}]}\n", 4, 12,
         "duplicate table name \"T\""},
        {"duplicate field", "format: 1\ntables:\n  - {name: T, file: a, table: t, fields: [{name: A, type: number}, {name: A, type: date}]}\n",
         3, 75, "duplicate field name \"A\""},
        {"field column empty", "format: 1\ntables:\n  - {name: T, file: a, table: t, fields: [{name: A, type: number, column: ''}]}\n",
         3, 75, "field \"T.A\" column: expected a name without leading or trailing spaces"},
        {"field column spaces", "format: 1\ntables:\n  - {name: T, file: a, table: t, fields: [{name: A, type: number, column: ' a'}]}\n",
         3, 75, "field \"T.A\" column: expected a name without leading or trailing spaces"},
        {"field column control", "format: 1\ntables:\n  - {name: T, file: a, table: t, fields: [{name: A, type: number, column: \"a\\tb\"}]}\n",
         3, 75, "field \"T.A\" column: expected a name without control characters, found U+0009 at character 2"},
        {"field column list", "format: 1\ntables:\n  - {name: T, file: a, table: t, fields: [{name: A, type: number, column: [a]}]}\n",
         3, 75, "field \"T.A\" column: expected a text, found a list"},
        {"field key", "format: 1\ntables:\n  - {name: T, file: a, table: t, fields: [{name: A, type: number, colum: a}]}\n",
         3, 67, "table \"T\" field: unknown key \"colum\"; expected one of: name, type, column"},
        {"field type", "format: 1\ntables:\n  - {name: T, file: a, table: t, fields: [{name: A, type: integer}]}\n", 3, 59,
         "field \"T.A\" type: expected one of string, number, currency, boolean, date, time, datetime, memo, found the text \"integer\""},
        {"file and connection", "format: 1\ntables:\n  - {name: T, file: a, connection: {driver: QPSQL, database: d}, table: t, fields: []}\n",
         3, 5, "table \"T\": expected exactly one of the keys \"file\" and \"connection\""},
        {"no table or query", "format: 1\ntables:\n  - {name: T, file: a, fields: [{name: A, type: number}]}\n", 3, 5,
         "expected exactly one of the keys \"table\" and \"query\""},
        {"port", "format: 1\ntables:\n  - {name: T, connection: {driver: QPSQL, database: d, port: 99999}, table: t, fields: []}\n",
         3, 62, "table \"T\" connection port: a port takes whole numbers from 1 to 65535"},
        {"link to unknown table", m + "links:\n  - {from: T.A, to: U.A}\n", 13, 21,
         "link to: unknown table \"U\"; expected one of the report's tables"},
        {"link to unknown field", m + "links:\n  - {from: T.B, to: T.A}\n", 13, 12, "link from: table \"T\" has no field \"B\""},
        {"group on unknown formula", "format: 1\ngroups:\n  - {name: G, field: \"{@Nope}\"}\n", 3, 22,
         "group \"G\" field: unknown formula \"Nope\""},
        {"group field not a reference", "format: 1\ngroups:\n  - {name: G, field: Region}\n", 3, 22,
         "expected a field {Table.Field} or formula {@Name}"},
        {"duplicate group", m + "  - {name: g, field: \"{@F}\"}\n", 12, 12, "duplicate group name \"g\""},
        {"bad section code", m + "sections:\n  - {code: 6000}\n", 13, 12,
         "section code 6000 is outside the scheme (area × 1000 + section × 25 + group): expected area 1, 2, 3, 4, 5, 7 or 8"},
        {"group number too high", m + "sections:\n  - {code: 3001}\n", 13, 12,
         "section code 3001 is outside the scheme (area × 1000 + section × 25 + group): group numbers run from 0 to 0"},
        {"group number outside groups", m + "sections:\n  - {code: 4001}\n", 13, 12, "section code 4001 is outside the scheme"},
        {"duplicate section", m + "sections:\n  - {code: 4000}\n  - {code: 4000}\n", 14, 12,
         "duplicate section code 4000 (first at line 13)"},
        {"section gap", m + "sections:\n  - {code: 4000}\n  - {code: 4050}\n", 14, 12, "section 4050 follows no section 4025"},
        {"object unknown field", m + "sections:\n  - code: 4000\n    objects:\n      - {type: field, field: T.Z, x: 0, y: 0}\n",
         15, 30, "section 4000 object field: table \"T\" has no field \"Z\""},
        {"object unknown formula", m + "sections:\n  - code: 4000\n    objects:\n      - {type: formula, formula: Z, x: 0, y: 0}\n",
         15, 34, "unknown formula \"Z\""},
        {"object key of another type", m + "sections:\n  - code: 4000\n    objects:\n      - {type: text, text: a, field: T.A, x: 0, y: 0}\n",
         15, 38, "key \"field\" does not go with type \"text\""},
        {"object without x", m + "sections:\n  - code: 4000\n    objects:\n      - {type: text, text: a, y: 0}\n", 15, 9,
         "section 4000 object: missing key \"x\""},
        {"summary group", m + "sections:\n  - code: 5000\n    objects:\n      - {type: summary, function: sum, field: T.A, group: 1, x: 0, y: 0}\n",
         15, 59, "group: expected a whole number from 0 to 0"},
        {"graph subtype", m + "sections:\n  - code: 8000\n    objects:\n      - {type: graph, x: 0, y: 0, graph: {type: pie, subtype: 2}}\n",
         15, 63, "graph subtype: expected one of 30, 31, 32, 33 for this type"},
        {"duplicate parameter", "format: 1\nparameters:\n  - {name: P, type: string}\n  - {name: P, type: number}\n", 4, 12,
         "duplicate parameter name \"P\""},
        {"parameter date", "format: 1\nparameters:\n  - {name: P, type: date, default: 2024-02-30}\n", 3, 36,
         "parameter \"P\" default: expected a date (yyyy-mm-dd), found the text \"2024-02-30\""},
        {"parameter number", "format: 1\nparameters:\n  - {name: P, type: number, values: [1, x]}\n", 3, 41,
         "parameter \"P\" value: expected a number, found the text \"x\""},
        {"saved row length", m + "savedData:\n  - {table: T, rows: [[1, 2]]}\n", 13, 23,
         "saved data of table \"T\": expected a row as a list of 1 values, one per field"},
        {"saved unknown table", m + "savedData:\n  - {table: U, rows: []}\n", 13, 13, "savedData table: unknown table \"U\""},
        {"sort unknown field", m + "sort:\n  - {field: \"{T.Q}\"}\n", 13, 13, "sort field: table \"T\" has no field \"Q\""},
    };
    // Each case must be refused and must report the expected file, line, column and message.
    for (const Case &c : cases) {
        LoadError error;
        const auto report = loadReportData(c.text, QStringLiteral("broken.rpt"), &error);
        EXPECT_FALSE(report) << c.name;
        // An accepted broken file is already a failure, and there is no error to check.
        if (report)
            continue;
        // broken.rpt is relative, so the reported file is that name made absolute against the
        // current directory.
        EXPECT_EQ(error.file, QDir::current().absoluteFilePath(QStringLiteral("broken.rpt"))) << c.name;
        EXPECT_EQ(error.line, c.line) << c.name << ": " << error.text().toStdString();
        EXPECT_EQ(error.column, c.column) << c.name << ": " << error.text().toStdString();
        // contains lets a case check the start of a long message, such as the YAML syntax texts.
        EXPECT_TRUE(error.message.contains(QString::fromUtf8(c.message))) << c.name << ": " << error.text().toStdString();
    }
}

TEST(ReportLoader, MissingFileAndErrorText)
{
    LoadError error;
    EXPECT_FALSE(loadReport(QStringLiteral("/nonexistent/x.rpt"), &error));
    EXPECT_EQ(error.file, QStringLiteral("/nonexistent/x.rpt"));
    EXPECT_EQ(error.line, 0);
    // Without a place, text() is "file: message" with no line or column.
    EXPECT_TRUE(error.text().startsWith(QStringLiteral("/nonexistent/x.rpt: cannot be opened")));

    const LoadError placed{QStringLiteral("/r/a.rpt"), 3, 7, QStringLiteral("expected a text")};
    // With a place, text() gives "file:line:column: message" using the 1-based numbers.
    EXPECT_EQ(placed.text(), QStringLiteral("/r/a.rpt:3:7: expected a text"));
}

TEST(ReportLoader, NothingCrashesOnMangledReports)
{
    // Every prefix of the sales report and every single-byte change at some places.
    const QByteArray whole = qv::test::salesReportText().toUtf8();
    // Prefixes are taken every 7 bytes, starting with the empty one; the result is ignored, so
    // only a crash can fail this loop.
    for (qsizetype n = 0; n < whole.size(); n += 7) {
        LoadError error;
        loadReportData(whole.left(n), QStringLiteral("cut.rpt"), &error);
    }
    // YAML indicator characters, quotes and line breaks, each of which can change the structure of
    // the file around it.
    const char replacements[] = {'{', '[', ':', '-', '"', '\'', '&', '*', '!', '|', '\n', ' '};
    for (qsizetype i = 0; i < whole.size(); i += 13)
        for (char r : replacements) {
            QByteArray changed = whole;
            changed[i] = r;
            LoadError error;
            // An altered file may still load; when it is refused, it must say why.
            if (!loadReportData(changed, QStringLiteral("changed.rpt"), &error)) {
                EXPECT_FALSE(error.message.isEmpty());
            }
        }
}

TEST(ReportLoader, EmptyListsAndAliases)
{
    LoadError error;
    // Keys with no value load as empty lists, and the five areas without groups still get one
    // default section each.
    const auto empty = loadReportText(QStringLiteral("format: 1\ntables:\nsections:\n"), QStringLiteral("e.rpt"), &error);
    ASSERT_TRUE(empty) << error.text().toStdString();
    EXPECT_EQ(codes(*empty), (QList<int>{1000, 2000, 4000, 7000, 8000}));
    // sections[2] is the details section 4000, named "Details" by default.
    EXPECT_EQ(empty->sections[2].name, QStringLiteral("Details"));

    // The anchor &t on title is resolved, so *t gives description the same text.
    const auto alias = loadReportText(QStringLiteral("format: 1\ntitle: &t Sales\ndescription: *t\n"), QStringLiteral("a.rpt"), &error);
    ASSERT_TRUE(alias) << error.text().toStdString();
    EXPECT_EQ(alias->description, QStringLiteral("Sales"));

    // An alias inside the node it names is refused. In "title: &t [*t]" the '*' sits at column 12,
    // while YamlDocument itself reports the same spot 0-based.
    EXPECT_FALSE(loadReportText(QStringLiteral("format: 1\ntitle: &t [*t]\n"), QStringLiteral("r.rpt"), &error));
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.column, 12);
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("YAML syntax: alias \"t\" refers to the node it is part of")))
        << error.text().toStdString();
}
