// The CSV and text writers: RFC 4180 quoting, columns by x, the atomic write
// (nothing of a failed or unfinished run is left, an existing file stays as
// it was until the run ends), and a small report as text.
#include "printengine/layout/layouttestsupport.h"

#include "printengine/output/csvwriter.h"
#include "printengine/output/textwriter.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qv::pe;
using namespace qv::pe::test;

namespace {

// "<missing>" stands in for an unopenable file, so a test can compare absence like any content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT in a void helper ends only this helper on failure, not the calling test.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

//! A report whose detail section has its objects out of x order and a graph between them.
ReportDefinition csvReport()
{
    // In file order, the detail objects are N (x 200), the graph (x 50), A (0, 5), the page number
    // (x 300) and the label (0, 0).
    const QByteArray text =
        "format: 1\n"
        "tables:\n"
        "  - {name: T, file: t.sqlite, table: t, fields: [{name: A, type: string}, {name: N, type: number}]}\n"
        "sections:\n"
        "  - code: 4000\n"
        "    objects:\n"
        "      - {type: field, field: T.N, x: 200, y: 0}\n"
        "      - {type: graph, name: Chart, x: 50, y: 0, graph: {type: bar}}\n"
        "      - {type: field, field: T.A, x: 0, y: 5}\n"
        "      - {type: special, special: pageNumber, x: 300, y: 0}\n"
        "      - {type: text, text: label, x: 0, y: 0}\n";
    LoadError error;
    const auto report = loadReportData(text, QStringLiteral("csv.rpt"), &error);
    EXPECT_TRUE(report) << error.text().toStdString();
    return report ? *report : ReportDefinition();
}

PrintedSection detail(const QString &a, const QString &n)
{
    PrintedSection s;
    s.section = 2; // 1000, 2000, 4000, ...
    // The values follow the objects in file order: N, an empty value for the graph, A, the page
    // number, and the label.
    s.values = {PrintedValue{n, PrintedValue::Page::None, true}, PrintedValue{}, PrintedValue{a},
                PrintedValue{QString(), PrintedValue::Page::PageNumber}, PrintedValue{QStringLiteral("label")}};
    return s;
}

//! The files in \a dir.
QStringList filesIn(const QString &dir)
{
    // Hidden files are listed too, so a leftover temporary whose name starts with a dot would
    // still be seen.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(CsvWriter, FieldsAreQuotedWhereTheyMust)
{
    // field is what appendField must add after "x": the field alone, with no separator of its own.
    struct Case { const char *name; QString text; QChar separator; QString field; };
    // A field is quoted only when it holds the separator, a quote or a line break, and a quote
    // inside is doubled. Spaces and non-ASCII text pass unchanged, and a comma is plain text when
    // the separator is ';'.
    const Case cases[] = {
        {"plain", QStringLiteral("North"), u',', QStringLiteral("North")},
        {"empty", QString(), u',', QString()},
        {"comma", QStringLiteral("a,b"), u',', QStringLiteral("\"a,b\"")},
        {"quote", QStringLiteral("say \"hi\""), u',', QStringLiteral("\"say \"\"hi\"\"\"")},
        {"only a quote", QStringLiteral("\""), u',', QStringLiteral("\"\"\"\"")},
        {"line feed", QStringLiteral("a\nb"), u',', QStringLiteral("\"a\nb\"")},
        {"carriage return", QStringLiteral("a\rb"), u',', QStringLiteral("\"a\rb\"")},
        {"spaces kept as they are", QStringLiteral(" a "), u',', QStringLiteral(" a ")},
        {"other separator", QStringLiteral("a;b,c"), u';', QStringLiteral("\"a;b,c\"")},
        {"comma with another separator", QStringLiteral("a,b"), u';', QStringLiteral("a,b")},
        {"not ASCII", QStringLiteral("Zürich €"), u',', QStringLiteral("Zürich €")},
    };
    for (const Case &c : cases) {
        QString row = QStringLiteral("x");
        CsvWriter::appendField(row, c.text, c.separator);
        EXPECT_EQ(row, QStringLiteral("x") + c.field) << c.name;
    }
}

TEST(CsvWriter, RowsHoldTheValuesLeftToRight)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    const ReportDefinition report = csvReport();
    PageValueEvaluator evaluator;
    CsvWriter writer({path});
    QString error;
    // The writer is driven in the order begin, add for each section, finish, each reporting
    // failure through error.
    ASSERT_TRUE(writer.begin(report, evaluator, &error)) << error.toStdString();
    ASSERT_TRUE(writer.add(detail(QStringLiteral("North"), QStringLiteral("1,234.50")), &error));
    // The inner quotes are doubled inside the quoted field, and ü is written as UTF-8.
    ASSERT_TRUE(writer.add(detail(QStringLiteral("Zürich \"Süd\""), QStringLiteral("7")), &error));
    ASSERT_TRUE(writer.finish(&error)) << error.toStdString();
    // Objects by x, then y: label (0, 0), A (0, 5), N (200), the page number (300); the graph left out.
    EXPECT_EQ(readAll(path), QByteArray("label,North,\"1,234.50\",1\r\n"
                                        "label,\"Z\xC3\xBCrich \"\"S\xC3\xBC" "d\"\"\",7,1\r\n"));
    // A finished run leaves only the target; no temporary stays beside it.
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("out.csv")});
}

TEST(CsvWriter, NothingIsLeftOfARunThatDoesNotFinish)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    const ReportDefinition report = csvReport();
    PageValueEvaluator evaluator;
    QString error;
    // The interrupted run is tried twice: once with no target file and once over an existing one.
    for (const bool existing : {false, true}) {
        if (existing)
            writeFile(path, "old contents\r\n");
        {
            CsvWriter writer({path});
            ASSERT_TRUE(writer.begin(report, evaluator, &error));
            for (int i = 0; i < 100000; ++i) // past the buffer: rows reach the temporary file
                ASSERT_TRUE(writer.add(detail(QStringLiteral("row %1").arg(i), QStringLiteral("1")), &error));
            // While rows are still being written, the target is untouched: absent, or still
            // holding the old contents.
            EXPECT_EQ(readAll(path), existing ? QByteArray("old contents\r\n") : QByteArray("<missing>"));
            // The rows go to a temporary file beside the target (unnamed where the system allows).
            for (const QString &name : filesIn(dir.path()))
                EXPECT_TRUE(name == QStringLiteral("out.csv") || name.startsWith(QStringLiteral("out.csv."))) << qPrintable(name);
        } // the run stops: no finish()
        // Destroying the writer without finish removes the temporary and leaves the folder as it
        // was before the run.
        EXPECT_EQ(filesIn(dir.path()), existing ? QStringList{QStringLiteral("out.csv")} : QStringList{}) << existing;
        EXPECT_EQ(readAll(path), existing ? QByteArray("old contents\r\n") : QByteArray("<missing>"));
    }
    // Finishing replaces the old file.
    CsvWriter writer({path});
    ASSERT_TRUE(writer.begin(report, evaluator, &error));
    ASSERT_TRUE(writer.add(detail(QStringLiteral("new"), QStringLiteral("2")), &error));
    // Before finish, even added rows do not reach the target.
    EXPECT_EQ(readAll(path), QByteArray("old contents\r\n"));
    ASSERT_TRUE(writer.finish(&error)) << error.toStdString();
    // The last column is the page number, 1 on the only page.
    EXPECT_EQ(readAll(path), QByteArray("label,new,2,1\r\n"));
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("out.csv")});
}

TEST(CsvWriter, AFolderThatCannotBeWrittenFailsAtBegin)
{
    QTemporaryDir dir;
    // The folder does not exist, so begin fails and names the path with native separators.
    const QString path = dir.filePath(QStringLiteral("no such folder/out.csv"));
    const ReportDefinition report = csvReport();
    PageValueEvaluator evaluator;
    CsvWriter writer({path});
    QString error;
    EXPECT_FALSE(writer.begin(report, evaluator, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write ") + QDir::toNativeSeparators(path))) << error.toStdString();
    // After a failed begin, add and finish keep failing instead of writing.
    EXPECT_FALSE(writer.add(detail(QStringLiteral("a"), QStringLiteral("1")), &error));
    EXPECT_FALSE(writer.finish(&error));
}

TEST(TextWriter, ASmallReportAsText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    const ReportDefinition report = layoutReport();
    PageValueEvaluator evaluator;
    // The 6 is the points per text column, as the expected columns show: 180 points from the
    // margin ends at column 30.
    TextWriter writer({path, 6, true});
    QString error;
    ASSERT_TRUE(writer.begin(report, evaluator, &error));
    // sent builds the printed section for a code from the test support; instance is given only for
    // the group sections.
    const auto send = [&](int code, const QString &text, qint64 instance = -1) {
        ASSERT_TRUE(writer.add(sent(code, text, instance, &report), &error)) << error.toStdString();
    };
    send(1000, QStringLiteral("Title"));
    send(3000, QStringLiteral("North"), 0);
    for (int i = 1; i <= 11; ++i)
        send(4000, QStringLiteral("order %1").arg(i));
    send(5000, QStringLiteral("End"), 0);
    send(8000, QStringLiteral("Bye"));
    // Text output, like CSV, reaches the target only at finish.
    EXPECT_EQ(readAll(path), QByteArray("<missing>"));
    ASSERT_TRUE(writer.finish(&error)) << error.toStdString();
    // Page 1: the title, then the page header ("1"), the group header and ten orders; page 2 starts
    // with its page header and repeats the group header. The page footer
    // "Page N of M" is right-aligned at 100 + 80 points from the margin: it ends at column 30.
    QByteArray expected = "Title\n1\nNorth\n";
    for (int i = 1; i <= 10; ++i)
        expected += "order " + QByteArray::number(i) + "\n";
    // "Page 1 of 2" is 11 characters, so 30 − 11 = 19 spaces right-align it to column 30; \f
    // starts the second page.
    expected += QByteArray(30 - 11, ' ') + "Page 1 of 2\n\f2\nNorth\norder 11\nEnd\nBye\n" + QByteArray(19, ' ') + "Page 2 of 2\n";
    EXPECT_EQ(readAll(path), expected);
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("out.txt")});
}

TEST(TextWriter, ItemsShareLinesByTheirTopAndColumnsByTheirX)
{
    // The page is built by hand; the left margin of 36 points is text column 0.
    PageModel model;
    model.setLeftMargin(36);
    Page &page = model.newPage();
    const auto item = [&](float x, float y, float width, ReportObject::Align align, const char *text, bool numeric = false) {
        PlacedItem i;
        i.x = x;
        i.y = y;
        i.width = width;
        i.align = quint8(align);
        i.flags = numeric ? PlacedItem::Numeric : 0;
        page.add(i, QString::fromUtf8(text));
    };
    using A = ReportObject::Align;
    item(36 + 60, 40, 0, A::Left, "b");       // column 10
    item(36, 41, 0, A::Left, "a");            // same line (within 3 points)
    item(36, 60, 60, A::Right, "right");      // ends at column 10
    item(36, 80, 60, A::Left, "42", true);    // numeric: right-aligned
    item(36, 100, 60, A::Center, "mid");      // centred on column 5
    item(36, 120, 0, A::Left, "overlap");
    item(36 + 6, 120, 0, A::Left, "next");    // would overwrite: moves right
    // The graph item has no text, so no line is expected for it at y 140.
    PlacedItem graph;
    graph.flags = PlacedItem::Graph;
    graph.y = 140;
    page.add(graph, {});
    // The model must be finished before it can be written.
    ASSERT_TRUE(model.finish());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("items.txt"));
    QString error;
    // writeText writes a finished model in one call, with the same options as TextWriter.
    ASSERT_TRUE(writeText(model, {path, 6, false}, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("a         b\n     right\n        42\n    mid\noverlap next\n"));
}

TEST(TextWriter, AnUnwritableTargetFailsAndLeavesNothing)
{
    QTemporaryDir dir;
    PageModel model;
    model.newPage();
    ASSERT_TRUE(model.finish());
    QString error;
    // The parent folder does not exist, so writing fails and nothing is created in dir.
    EXPECT_FALSE(writeText(model, {dir.filePath(QStringLiteral("missing/out.txt"))}, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write "))) << error.toStdString();
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}
