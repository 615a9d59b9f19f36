// The page setup and the object fonts of a report file: defaults, the forms a
// file may give them in, and the values the loader refuses with their place.
#include "printengine/model/reportloader.h"

#include <gtest/gtest.h>

using namespace qv::pe;

namespace {

// Loads a text that must succeed. On failure it returns an empty ReportDefinition, so the later
// checks fail instead of reading an empty optional.
ReportDefinition loadText(const QByteArray &text)
{
    LoadError error;
    const auto report = loadReportData(text, QStringLiteral("page.rpt"), &error);
    EXPECT_TRUE(report) << error.text().toStdString();
    return report ? *report : ReportDefinition();
}

} // namespace

// Sizes and margins are in points, 1/72 inch: A4 is 595 × 842 and 36 points is half an inch.
TEST(PageSetup, DefaultsAreA4PortraitWithHalfInchMargins)
{
    const ReportDefinition r = loadText("format: 1\n");
    EXPECT_EQ(r.page.size, QStringLiteral("A4"));
    EXPECT_EQ(r.page.pageWidth(), 595);
    EXPECT_EQ(r.page.pageHeight(), 842);
    EXPECT_EQ(r.page.orientation, PageSetup::Orientation::Portrait);
    EXPECT_EQ(r.page.marginTop, 36);
    EXPECT_EQ(r.page.marginBottom, 36);
    EXPECT_EQ(r.page.marginLeft, 36);
    EXPECT_EQ(r.page.marginRight, 36);
    // The report font with no "font" key: face, size, bold and italic.
    EXPECT_EQ(r.font, (ObjectFont{QStringLiteral("DejaVu Sans"), 9, false, false}));
}

TEST(PageSetup, SizesOrientationAndMargins)
{
    // Expected size name, page sides and the four margins after the page mapping given in page.
    struct Case { const char *name; QByteArray page; QString size; double width, height, top, bottom, left, right; };
    // Paper names match in any letter case but are stored in their listed spelling. Explicit width
    // and height leave the size empty, and a single number sets all four margins.
    const Case cases[] = {
        {"letter", "{size: Letter}", QStringLiteral("Letter"), 612, 792, 36, 36, 36, 36},
        {"name without case", "{size: legal}", QStringLiteral("Legal"), 612, 1008, 36, 36, 36, 36},
        {"landscape swaps the sides", "{size: A4, orientation: landscape}", QStringLiteral("A4"), 842, 595, 36, 36, 36, 36},
        {"width and height", "{width: 300.5, height: 400}", QString(), 300.5, 400, 36, 36, 36, 36},
        {"one margin for all", "{margins: 18}", QStringLiteral("A4"), 595, 842, 18, 18, 18, 18},
        {"margins by side", "{margins: {top: 10, left: 20.5}}", QStringLiteral("A4"), 595, 842, 10, 36, 20.5, 36},
        {"zero margins", "{size: A5, margins: 0}", QStringLiteral("A5"), 420, 595, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const ReportDefinition r = loadText("format: 1\npage: " + c.page + "\n");
        EXPECT_EQ(r.page.size, c.size) << c.name;
        EXPECT_EQ(r.page.pageWidth(), c.width) << c.name;
        EXPECT_EQ(r.page.pageHeight(), c.height) << c.name;
        EXPECT_EQ(r.page.marginTop, c.top) << c.name;
        EXPECT_EQ(r.page.marginBottom, c.bottom) << c.name;
        EXPECT_EQ(r.page.marginLeft, c.left) << c.name;
        EXPECT_EQ(r.page.marginRight, c.right) << c.name;
    }
}

// Each font field is taken from the object if it sets it, else from the section, else from the
// report.
TEST(PageSetup, FontsFallBackFromObjectToSectionToReport)
{
    const ReportDefinition r = loadText("format: 1\n"
                                       "font: {face: DejaVu Serif, size: 10.5}\n"
                                       "sections:\n"
                                       "  - code: 4000\n"
                                       "    font: {bold: true, size: 12}\n"
                                       "    objects:\n"
                                       "      - {type: text, text: a, x: 0, y: 0}\n"
                                       "      - {type: text, text: b, x: 0, y: 0, font: {face: DejaVu Sans Mono, bold: false, italic: true}}\n"
                                       "  - code: 1000\n"
                                       "    objects:\n"
                                       "      - {type: text, text: c, x: 0, y: 0}\n");
    EXPECT_EQ(r.font, (ObjectFont{QStringLiteral("DejaVu Serif"), 10.5, false, false}));
    const ReportSection &details = r.sections[r.sectionIndex(4000)];
    const ReportSection &header = r.sections[r.sectionIndex(1000)];
    // A section font keeps only what it sets: an empty face and an unset italic mean "take it from
    // the report".
    EXPECT_EQ(details.font, (ObjectFont{QString(), 12, true, std::nullopt}));
    // Object a sets no font: face and italic come from the report, size 12 and bold from the
    // section.
    EXPECT_EQ(effectiveFont(r, details, details.objects[0]), (ObjectFont{QStringLiteral("DejaVu Serif"), 12, true, false}));
    // Object b sets its face, bold false and italic true; only size 12 still comes from the
    // section.
    EXPECT_EQ(effectiveFont(r, details, details.objects[1]), (ObjectFont{QStringLiteral("DejaVu Sans Mono"), 12, false, true}));
    // A section without a font passes the report font through unchanged.
    EXPECT_EQ(effectiveFont(r, header, header.objects[0]), r.font);
}

TEST(PageSetup, BadPagesAndFontsAreRefusedWithPlace)
{
    // Same fields as Refusal in the loader robustness tests: input, expected place and message
    // fragment.
    struct Case { const char *name; QByteArray text; int line; int column; const char *message; };
    // Margins that exactly fill a side are refused: 100 + 100 on a 200-point width, and 210 + 210
    // against the 420-point height of a landscape A5. A face of 64 characters is one over the
    // limit of 63.
    const Case cases[] = {
        {"unknown page key", "format: 1\npage: {paper: A4}\n", 2, 8,
         "page: unknown key \"paper\"; expected one of: size, width, height, orientation, margins"},
        {"unknown paper", "format: 1\npage: {size: A9}\n", 2, 14, "page size: unknown paper \"A9\"; expected one of: A3, A4, A5, Letter, Legal"},
        {"size and width", "format: 1\npage: {size: A4, width: 300, height: 300}\n", 2, 14,
         "page: expected either \"size\" or \"width\" and \"height\", not both"},
        {"width without height", "format: 1\npage: {width: 300}\n", 2, 7, "page: missing key \"height\""},
        {"side too small", "format: 1\npage: {width: 10, height: 300}\n", 2, 15,
         "page width: expected a number of points from 72 to 14400 (a page side in points), found the text \"10\""},
        {"side not a number", "format: 1\npage: {width: wide, height: 300}\n", 2, 15, "page width: expected a number, found the text \"wide\""},
        {"orientation", "format: 1\npage: {orientation: sideways}\n", 2, 21, "page orientation: expected one of portrait, landscape"},
        {"negative margin", "format: 1\npage: {margins: -1}\n", 2, 17,
         "page margins: expected a number of points from 0 to 7200 (a margin in points), found the text \"-1\""},
        {"margin side key", "format: 1\npage: {margins: {middle: 3}}\n", 2, 18,
         "page margins: unknown key \"middle\"; expected one of: top, bottom, left, right"},
        {"margins wider than the page", "format: 1\npage:\n  width: 200\n  height: 800\n  margins: {left: 100, right: 100}\n", 3, 3,
         "page: the margins (top 36, bottom 36, left 100, right 100) leave no room on a page of 200 × 800 points"},
        {"margins taller than landscape", "format: 1\npage: {size: A5, orientation: landscape, margins: 210}\n", 2, 7,
         "leave no room on a page of 595 × 420 points"},
        {"font key", "format: 1\nfont: {colour: red}\n", 2, 8, "font: unknown key \"colour\"; expected one of: face, size, bold, italic"},
        {"font size", "format: 1\nfont: {size: 0.5}\n", 2, 14,
         "font size: expected a number of points from 1 to 1638 (an object font size in points), found the text \"0.5\""},
        {"font face too long", "format: 1\nfont: {face: " + QByteArray(64, 'x') + "}\n", 2, 14, "font face: a font face holds at most 63 characters"},
        {"font face spaces", "format: 1\nfont: {face: ' x'}\n", 2, 14, "font face: expected a name without leading or trailing spaces"},
        {"section font bold", "format: 1\nsections:\n  - {code: 4000, font: {bold: maybe}}\n", 3, 31,
         "section 4000 font bold: expected true or false, found the text \"maybe\""},
        {"object font", "format: 1\nsections:\n  - code: 4000\n    objects:\n      - {type: text, text: a, x: 0, y: 0, font: {size: 2000}}\n",
         5, 56, "section 4000 object font size: expected a number of points from 1 to 1638"},
    };
    // Each case must be refused at its line and column, with a message holding its fragment; the
    // place is checked only when the load fails.
    for (const Case &c : cases) {
        LoadError error;
        const auto report = loadReportData(c.text, QStringLiteral("broken.rpt"), &error);
        EXPECT_FALSE(report) << c.name;
        if (report)
            continue;
        EXPECT_EQ(error.line, c.line) << c.name << ": " << error.text().toStdString();
        EXPECT_EQ(error.column, c.column) << c.name << ": " << error.text().toStdString();
        EXPECT_TRUE(error.message.contains(QString::fromUtf8(c.message))) << c.name << ": " << error.text().toStdString();
    }
}
