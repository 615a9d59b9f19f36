#pragma once

// A small report laid out by hand for the layout and writer tests: a page of
// 200 × 300 points with 10 point margins, a page header and a page footer of
// 20 points each (so the body holds twelve sections of 20 points), one
// group, and sections whose values the tests send themselves.

#include "printengine/job/printedsection.h"
#include "printengine/model/reportdefinition.h"
#include "printengine/model/reportloader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace qv::pe::test {

//! Options of the test report's sections and group.
struct LayoutReportOptions
{
    QByteArray detailFlags;        //!< extra keys of the detail section, e.g. "newPageAfter: true"
    QByteArray reportFooterFlags;  //!< extra keys of the report footer
    QByteArray groupFlags;         //!< extra keys of the group, e.g. "keepTogether: false"
    QByteArray page = "{width: 200, height: 300, margins: 10}";
};

inline ReportDefinition layoutReport(const LayoutReportOptions &options = {})
{
    const QByteArray text =
        "format: 1\n"
        "page: " + options.page + "\n"
        "tables:\n"
        "  - {name: T, file: t.sqlite, table: t, fields: [{name: A, type: string}]}\n"
        "groups:\n"
        "  - {name: G, field: \"{T.A}\"" + (options.groupFlags.isEmpty() ? QByteArray() : ", " + options.groupFlags) + "}\n"
        "sections:\n"
        "  - {code: 1000, height: 20, objects: [{type: text, text: Title, x: 0, y: 0, width: 100}]}\n"
        "  - {code: 2000, height: 20, objects: [{type: special, special: pageNumber, x: 0, y: 0, width: 40}]}\n"
        "  - {code: 3000, height: 20, objects: [{type: field, field: T.A, x: 0, y: 0, width: 100}]}\n"
        "  - {code: 4000, height: 20" + (options.detailFlags.isEmpty() ? QByteArray() : ", " + options.detailFlags) + ",\n"
        "     objects: [{type: field, field: T.A, x: 0, y: 0, width: 100}]}\n"
        "  - {code: 5000, height: 20, objects: [{type: text, text: End, x: 0, y: 0, width: 100}]}\n"
        "  - {code: 7000, height: 20, objects: [{type: special, special: pageNOfM, x: 100, y: 0, width: 80, align: right}]}\n"
        "  - {code: 8000, height: 20" + (options.reportFooterFlags.isEmpty() ? QByteArray() : ", " + options.reportFooterFlags) + ",\n"
        "     objects: [{type: text, text: Bye, x: 0, y: 0, width: 100}]}\n";
    LoadError error;
    const auto report = loadReportData(text, QStringLiteral("layout.rpt"), &error);
    EXPECT_TRUE(report) << error.text().toStdString();
    return report ? *report : ReportDefinition();
}

//! Answers the page header with the page number and the page footer with "Page N of M".
class PageValueEvaluator : public SectionEvaluator
{
public:
    bool evaluate(int sectionIndex, PrintedSection &out, QString *) override
    {
        out.section = sectionIndex;
        out.values.assign(1, PrintedValue{});
        out.values[0].page = sectionIndex == 1 ? PrintedValue::Page::PageNumber : PrintedValue::Page::PageNOfM;
        ++calls;
        return true;
    }
    int calls = 0;
};

//! A section of the test report with one value.
inline PrintedSection sent(int code, const QString &text, qint64 groupInstance = -1, const ReportDefinition *report = nullptr)
{
    PrintedSection s;
    s.section = report ? report->sectionIndex(code) : -1;
    s.groupInstance = groupInstance;
    s.values.push_back(PrintedValue{text});
    return s;
}

} // namespace qv::pe::test
