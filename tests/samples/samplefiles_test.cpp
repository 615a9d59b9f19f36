// The delivered sample reports and list files: each loads, and what they
// hold fits together. Other tests write reports of their own.
#include "printengine/job/connectionfactory.h"
#include "printengine/job/tablecolumns.h"
#include "printengine/model/reportloader.h"
#include "generator/salesdata.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qv::pe;

namespace {

const QString samples = QStringLiteral(QV_SAMPLES_DIR);

// Loads one sample report by file name from the reports folder. A load failure is recorded as a
// non-fatal failure with the loader's text, and an empty ReportDefinition is returned so the
// calling test goes on and fails on what that report lacks.
ReportDefinition loadSample(const char *name)
{
    LoadError error;
    const auto report = loadReport(samples + QStringLiteral("/reports/") + QLatin1String(name), &error);
    EXPECT_TRUE(report) << error.text().toStdString();
    return report ? *report : ReportDefinition();
}

} // namespace

// Checks both ways: the .rpt files on disk must be exactly the keys of the expected map, and each
// file's initialization formula must hold the expected section headers in the expected order.
TEST(SampleFiles, EverySampleReportLoadsWithItsInitializationFormula)
{
    // The sections each sample's "Quorvel Ini" holds; a new sample is added here.
    const QMap<QString, QStringList> expected{
        {QStringLiteral("customer-list.rpt"), {QStringLiteral("Report"), QStringLiteral("Headers"), QStringLiteral("Detail Sort")}},
        {QStringLiteral("order-detail.rpt"),
         {QStringLiteral("Report"), QStringLiteral("Date Selection"), QStringLiteral("Headers"), QStringLiteral("Record Restrictions"),
          QStringLiteral("Group 1"), QStringLiteral("Detail Sort"), QStringLiteral("Date Fields"), QStringLiteral("Order By"),
          QStringLiteral("Order Sort")}},
        {QStringLiteral("product-summary.rpt"),
         {QStringLiteral("Report"), QStringLiteral("Headers"), QStringLiteral("Group 1"), QStringLiteral("Group 2"),
          QStringLiteral("Product Group By"), QStringLiteral("Product Group Sort"), QStringLiteral("Product By")}},
        {QStringLiteral("sales-by-region.rpt"),
         {QStringLiteral("Report"), QStringLiteral("Date Selection"), QStringLiteral("Headers"), QStringLiteral("Record Restrictions"),
          QStringLiteral("Group 1"), QStringLiteral("Group 2"), QStringLiteral("Detail Sort"), QStringLiteral("Date Fields"),
          QStringLiteral("Region By"), QStringLiteral("Region Sort"), QStringLiteral("Period By")}},
    };
    // The listing is sorted by name, as the QMap keys are, so for these lower-case names the
    // joined strings agree only when the same files exist; a new sample without an entry, or a
    // removed one, fails here.
    const QStringList files = QDir(samples + QStringLiteral("/reports")).entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.join(QLatin1Char(',')), expected.keys().join(QLatin1Char(',')));
    // Matches a line that is wholly a bracketed header and captures its name, so "[Group 1]" gives
    // "Group 1"; MultilineOption lets ^ and $ match at every line.
    const QRegularExpression header(QStringLiteral("^\\[([^\\]]+)\\]$"), QRegularExpression::MultilineOption);
    // Captures the name in a line ending "={@Name}", a reference to another formula of the report.
    const QRegularExpression formulaRef(QStringLiteral("=\\{@([^}]+)\\}$"), QRegularExpression::MultilineOption);
    // Captures the name in a line ending "=[Name]", a reference to a section of the same formula.
    const QRegularExpression sectionRef(QStringLiteral("=\\[([^\\]]+)\\]$"), QRegularExpression::MultilineOption);
    for (const QString &file : files) {
        const ReportDefinition r = loadSample(file.toLatin1().constData());
        const ReportFormula *ini = r.formula(QStringLiteral("Quorvel Ini"));
        ASSERT_TRUE(ini) << file.toStdString();
        // Line ends are made "\n" first: with "\r\n", the "\r" before each newline would stop $
        // from matching, and none of the three patterns would find anything.
        const QString text = QString(ini->text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList sections;
        for (const QRegularExpressionMatch &m : header.globalMatch(text))
            sections << m.captured(1);
        EXPECT_EQ(sections.join(QLatin1Char(',')), expected.value(file).join(QLatin1Char(','))) << file.toStdString();
        // Formula references name formulas of the report, section references sections of the formula,
        // and group sections groups of the report.
        for (const QRegularExpressionMatch &m : formulaRef.globalMatch(text))
            EXPECT_TRUE(r.formula(m.captured(1))) << file.toStdString() << ": " << m.captured(1).toStdString();
        for (const QRegularExpressionMatch &m : sectionRef.globalMatch(text))
            EXPECT_TRUE(sections.contains(m.captured(1))) << file.toStdString() << ": " << m.captured(1).toStdString();
        for (const QString &s : sections)
            if (s.startsWith(QStringLiteral("Group "))) {
                // mid(6) drops "Group ", so "Group 2" needs at least two groups in the report; a
                // suffix that is not a number gives 0 and passes.
                EXPECT_LE(s.mid(6).toInt(), r.groups.size()) << file.toStdString() << ": " << s.toStdString();
            }
    }
}

// Every field of every sample table must resolve to a column of a freshly made sales database.
TEST(SampleFiles, EverySampleTableFindsItsColumnsInTheSampleDatabase)
{
    // The database "quorvelctl samples create" makes, small; every field of every
    // sample report's tables reads a column of it.
    const QString path = qv::test::scratchDir() + QStringLiteral("/columns/sales.sqlite");
    QString error;
    // The database is made in a scratch folder with a small count, since only its columns matter
    // here.
    ASSERT_TRUE(qv::samples::createSalesDatabase(path, 50, &error)) << error.toStdString();
    const QStringList files = QDir(samples + QStringLiteral("/reports")).entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        const ReportDefinition r = loadSample(file.toLatin1().constData());
        ASSERT_FALSE(r.tables.isEmpty()) << file.toStdString();
        // The table is taken by value, so redirecting its location below leaves the loaded report
        // unchanged.
        for (ReportTable table : r.tables) {
            // Only the file name is checked: the sample's stored folder differs between machines,
            // and the table is pointed at the scratch copy next.
            EXPECT_EQ(QFileInfo(table.location.file).fileName(), QStringLiteral("sales.sqlite")) << file.toStdString();
            table.location.file = path;
            TableConnection connection(table);
            ASSERT_TRUE(connection.isOpen()) << connection.errorText().toStdString();
            const auto columns = resolveTableColumns(table, connection.database(), std::nullopt, &error);
            ASSERT_TRUE(columns) << file.toStdString() << ": " << error.toStdString();
            // A position of -1 marks a field that found no column.
            EXPECT_FALSE(columns->positions.contains(-1)) << file.toStdString() << ": " << table.name.toStdString();
        }
    }
}

TEST(SampleFiles, SampleListFileHasTreeLines)
{
    QFile file(samples + QStringLiteral("/lists/region-shops.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // SkipEmptyParts drops the empty piece after the final newline, so it is not counted as a
    // line.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 1 + 5 + 15 + 60 = 81.
    ASSERT_EQ(lines.size(), 81); // all, 5 regions, 15 branches, 60 shops
    int previous = -1;
    QStringList regions;
    for (const QString &line : lines) {
        // Fields are split on "|||"; the second is the name collected for regions, the third the
        // tree level, and a fourth is optional.
        const QStringList fields = line.split(QStringLiteral("|||"));
        ASSERT_TRUE(fields.size() == 3 || fields.size() == 4) << line.toStdString();
        bool ok = false;
        const int level = fields[2].toInt(&ok);
        ASSERT_TRUE(ok) << line.toStdString();
        // The level may rise by at most one from line to line but may fall by any amount; previous
        // starts at -1, so the first line must be level 0 or lower.
        EXPECT_LE(level, previous + 1) << line.toStdString(); // a tree: no level skipped
        previous = level;
        if (level == 1)
            regions << fields[1];
        if (fields.size() == 4) {
            // An optional fourth field must be non-empty and begin with a digit.
            EXPECT_TRUE(fields[3].size() > 0 && fields[3][0].isDigit()) << line.toStdString();
        }
    }
    // The root line comes first, at level 0, with "*" in the second field.
    EXPECT_EQ(lines.first(), QStringLiteral("All regions|||*|||0|||0"));
    EXPECT_EQ(regions, (QStringList{QStringLiteral("North"), QStringLiteral("South"), QStringLiteral("East"), QStringLiteral("West"),
                                    QStringLiteral("Central")}));
}
