// The page layout driven by a scripted run: page breaks, page headers and
// footers with their page values, new page before and after, keep together,
// repeated group headers, blank sections, and text cut to its object.
#include "layouttestsupport.h"

#include "printengine/layout/pagelayout.h"
#include "printengine/layout/pagemodel.h"

#include <QFont>
#include <QFontMetricsF>

#include <tuple>

using namespace qv::pe;
using namespace qv::pe::test;

namespace {

//! A run of the test report: sends sections by code and lays them out.
struct LayoutRun
{
    // The members are built in their declared order, report, evaluator, model, then layout, so the
    // layout gets a finished model; budget bounds the bytes the model holds in memory, and begin
    // hands the layout the report and the evaluator for page headers and footers.
    explicit LayoutRun(const LayoutReportOptions &options = {}, qint64 budget = PageModel::defaultBudget)
        : report(layoutReport(options)), model(budget), layout(model)
    {
        QString error;
        EXPECT_TRUE(layout.begin(report, evaluator, &error)) << error.toStdString();
    }
    // Passing the report lets sent look up the section index of the code; instance is the group
    // instance the section belongs to, -1 for none.
    void send(int code, const QString &text, qint64 instance = -1)
    {
        QString error;
        EXPECT_TRUE(layout.add(sent(code, text, instance, &report), &error)) << error.toStdString();
    }
    // Sends count detail sections with the texts prefix1 to prefixN, d1, d2 and so on by default.
    void details(int count, const QString &prefix = QStringLiteral("d"))
    {
        for (int i = 1; i <= count; ++i)
            send(4000, prefix + QString::number(i));
    }
    void finish()
    {
        QString error;
        EXPECT_TRUE(layout.finish(&error)) << error.toStdString();
    }
    //! Each page as "y:text" of its items, top to bottom in placing order.
    QList<QStringList> pages() const
    {
        // Each page is fetched through the model, so a spilled page is read back the same way as
        // one held in memory.
        QList<QStringList> list;
        for (int p = 0; p < model.pageCount(); ++p) {
            const auto page = model.page(p);
            QStringList items;
            for (const PlacedItem &item : page->items())
                items << QStringLiteral("%1:%2").arg(item.y).arg(page->text(item));
            list << items;
        }
        return list;
    }

    ReportDefinition report;
    PageValueEvaluator evaluator;
    PageModel model;
    PageLayout layout;
};

LayoutReportOptions detailFlags(const QByteArray &flags)
{
    LayoutReportOptions options;
    options.detailFlags = flags;
    return options;
}
LayoutReportOptions footerFlags(const QByteArray &flags)
{
    LayoutReportOptions options;
    options.reportFooterFlags = flags;
    return options;
}
LayoutReportOptions groupFlags(const QByteArray &flags)
{
    LayoutReportOptions options;
    options.groupFlags = flags;
    return options;
}

// Expected items, one per 20-point section, from firstY down; 30 is the top margin of 10 plus the
// 20-point page header. Example: column({"d2", "Bye"}) gives 30:d2 and 50:Bye.
QStringList column(std::initializer_list<const char *> texts, int firstY = 30)
{
    QStringList list;
    int y = firstY;
    for (const char *t : texts) {
        list << QStringLiteral("%1:%2").arg(y).arg(QString::fromUtf8(t));
        y += 20;
    }
    return list;
}

//! The first page's body: the report header at the top, the rest below the page header (at 30).
QStringList firstColumn(std::initializer_list<const char *> texts)
{
    // The first two characters are the 30 of the first entry, made 10 where the report header sits
    // on the top margin.
    QStringList list = column(texts, 30);
    if (!list.isEmpty())
        list.first().replace(0, 2, QStringLiteral("10"));
    return list;
}

} // namespace

TEST(PageLayout, PagesBreakWithHeadersFootersAndPageNumbers)
{
    LayoutRun run;
    EXPECT_EQ(run.layout.pageNumber(), 1);
    run.send(1000, QStringLiteral("Title"));
    run.details(30);
    run.send(8000, QStringLiteral("Bye"));
    // pageNumber is already 3 before finish, since the footer Bye went on the third page.
    EXPECT_EQ(run.layout.pageNumber(), 3);
    run.finish();

    // The body holds twelve sections: the title and 11 details, 12 details, 7 details and the footer.
    const QList<QStringList> pages = run.pages();
    ASSERT_EQ(pages.size(), 3);
    // The report header comes first on page 1, the page header below it.
    QStringList first{QStringLiteral("10:Title"), QStringLiteral("30:1")};
    for (int i = 1; i <= 11; ++i)
        first << QStringLiteral("%1:d%2").arg(30 + 20 * i).arg(i);
    // The page footer sits at 300 - 10 - 20 = 270, at the bottom of the page whatever the body
    // holds.
    first << QStringLiteral("270:Page 1 of 3");
    EXPECT_EQ(pages[0], first);
    // Page 2 has no report header, so its page header is at the top margin and details start at
    // 30; d23 is the twelfth, at 30 + 11 × 20 = 250.
    EXPECT_EQ(pages[1].first(), QStringLiteral("10:2"));
    EXPECT_EQ(pages[1].at(1), QStringLiteral("30:d12"));
    EXPECT_EQ(pages[1].at(12), QStringLiteral("250:d23"));
    EXPECT_EQ(pages[1].last(), QStringLiteral("270:Page 2 of 3"));
    EXPECT_EQ(pages[2], (QStringList{QStringLiteral("10:3"), QStringLiteral("30:d24"), QStringLiteral("50:d25"),
                                     QStringLiteral("70:d26"), QStringLiteral("90:d27"), QStringLiteral("110:d28"),
                                     QStringLiteral("130:d29"), QStringLiteral("150:d30"), QStringLiteral("170:Bye"),
                                     QStringLiteral("270:Page 3 of 3")}));
    EXPECT_EQ(run.evaluator.calls, 6); // a header and a footer a page
    EXPECT_EQ(run.layout.pageCount(), 3);

    // Items sit within the margins, with the page's size on the model.
    EXPECT_EQ(run.model.pageWidth(), 200);
    EXPECT_EQ(run.model.pageHeight(), 300);
    // The second item of page 1 is the page header's value; its object's x of 0 lands at the
    // 10-point left margin.
    EXPECT_EQ(run.model.page(0)->items().at(1).x, 10.f);
}

TEST(PageLayout, AnEmptyRunHasOnePage)
{
    // With nothing sent, finish still makes one page, holding only the page header and footer.
    LayoutRun run;
    run.finish();
    EXPECT_EQ(run.pages(), (QList<QStringList>{{QStringLiteral("10:1"), QStringLiteral("270:Page 1 of 1")}}));
}

TEST(PageLayout, NewPageBeforeAndAfter)
{
    // bodies holds each page's items with its page header and footer removed.
    struct Case { const char *name; LayoutReportOptions options; int details; QList<QStringList> bodies; };
    const Case cases[] = {
        {"after each detail", detailFlags("newPageAfter: true"), 3,
         {firstColumn({"Title", "d1"}), column({"d2"}), column({"d3"}), column({"Bye"})}},
        {"before each detail, none before the first section", detailFlags("newPageBefore: true"), 2,
         {firstColumn({"Title"}), column({"d1"}), column({"d2", "Bye"})}},
        {"report footer on a page of its own", footerFlags("newPageBefore: true"), 2, {firstColumn({"Title", "d1", "d2"}), column({"Bye"})}},
        {"after the report footer: no blank page at the end", footerFlags("newPageAfter: true"), 1, {firstColumn({"Title", "d1", "Bye"})}},
    };
    for (const Case &c : cases) {
        LayoutRun run(c.options);
        run.send(1000, QStringLiteral("Title"));
        run.details(c.details);
        run.send(8000, QStringLiteral("Bye"));
        run.finish();
        QList<QStringList> bodies;
        int number = 0;
        for (QStringList page : run.pages()) {
            ++number;
            // The page header holds the page number; it is at 30 on page 1, below the title, and
            // at 10 on later pages.
            page.removeOne(QStringLiteral("%1:%2").arg(number == 1 ? 30 : 10).arg(number)); // the page header
            // The page footer is the last item of each page here.
            page.removeLast(); // the page footer
            bodies << page;
        }
        EXPECT_EQ(bodies, c.bodies) << c.name;
    }
}

TEST(PageLayout, KeepTogetherAndRepeatedGroupHeaders)
{
    struct Case { const char *name; QByteArray groupFlags; QStringList secondPage; };
    // Page 1: the header of group instance 0, nine details, its footer (11 sections); then the header of
    // instance 1 fits in the last place, its first detail does not.
    const Case cases[] = {
        {"header kept with its detail, repeated", "keepTogether: true, repeatHeader: true", column({"B", "b1", "b2", "b3", "End"})},
        {"header kept with its detail", "keepTogether: true, repeatHeader: false", column({"B", "b1", "b2", "b3", "End"})},
        {"header left alone at the bottom, repeated", "keepTogether: false, repeatHeader: true", column({"B", "b1", "b2", "b3", "End"})},
        {"header left alone at the bottom", "keepTogether: false, repeatHeader: false", column({"b1", "b2", "b3", "End"})},
    };
    for (const Case &c : cases) {
        LayoutRun run(groupFlags(c.groupFlags));
        run.send(3000, QStringLiteral("A"), 0);
        run.details(9, QStringLiteral("a"));
        run.send(5000, QStringLiteral("End"), 0);
        run.send(3000, QStringLiteral("B"), 1);
        run.details(3, QStringLiteral("b"));
        run.send(5000, QStringLiteral("End"), 1);
        run.finish();
        const QList<QStringList> pages = run.pages();
        ASSERT_EQ(pages.size(), 2) << c.name;
        // With keepTogether, B moves with b1 to page 2, so page 1 ends at End (y 230, 13 items);
        // without it B stays at 250 (14 items), and page 2 then starts with B again only when
        // repeatHeader is set.
        const bool kept = c.groupFlags.startsWith("keepTogether: true");
        EXPECT_EQ(pages[0].size(), kept ? 13 : 14) << c.name; // header, 11 or 12 sections, footer
        EXPECT_EQ(pages[0].at(pages[0].size() - 2), kept ? QStringLiteral("230:End") : QStringLiteral("250:B")) << c.name;
        // mid drops page 2's header and footer, leaving only the body.
        EXPECT_EQ(pages[1].mid(1, pages[1].size() - 2), c.secondPage) << c.name;
    }
}

TEST(PageLayout, GroupHeadersRepeatOnlyWhileTheGroupIsOpen)
{
    LayoutRun run;
    run.send(3000, QStringLiteral("A"), 0);
    run.details(14, QStringLiteral("a"));  // page 1: A and a1..a11; page 2: A again, a12..a14
    run.send(5000, QStringLiteral("End"), 0);
    run.send(3000, QStringLiteral("B"), 1); // page 2 holds 5 so far: B and b1..b6 fill it
    run.details(8, QStringLiteral("b"));
    run.send(5000, QStringLiteral("End"), 1);
    run.send(8000, QStringLiteral("Bye"));
    run.finish();
    const QList<QStringList> pages = run.pages();
    ASSERT_EQ(pages.size(), 3);
    // A is repeated at the top of page 2 since group 0 was still open there; page 3 repeats B but
    // not A, as group 0 ended on page 2.
    EXPECT_EQ(pages[1].mid(1, 6), column({"A", "a12", "a13", "a14", "End", "B"}));
    EXPECT_EQ(pages[2].mid(1, pages[2].size() - 2), column({"B", "b7", "b8", "End", "Bye"}));
}

TEST(PageLayout, BlankSectionsAreSuppressedWhereAsked)
{
    for (const bool suppress : {false, true}) {
        // The empty QString sent second is the blank section; without suppressBlank it still takes
        // its 20 points, giving 50: with no text.
        LayoutRun run(detailFlags(suppress ? "suppressBlank: true" : ""));
        run.send(4000, QStringLiteral("x"));
        run.send(4000, QString());
        run.send(4000, QStringLiteral("y"));
        run.finish();
        QStringList body = run.pages().at(0);
        body = body.mid(1, body.size() - 2);
        EXPECT_EQ(body, suppress ? column({"x", "y"}) : column({"x", "", "y"})) << suppress;
    }
}

TEST(PageLayout, TextWiderThanItsObjectIsCutWithAnEllipsis)
{
    LayoutRun run;
    const QString longText = QStringLiteral("A rather long customer name that cannot fit in one hundred points");
    run.send(4000, QStringLiteral("Short"));
    run.send(4000, longText);
    run.finish();
    const auto page = run.model.page(0);
    // Item 0 is the page header, so items 1 and 2 are the two details.
    const PlacedItem &shortItem = page->items().at(1);
    const PlacedItem &longItem = page->items().at(2);
    EXPECT_EQ(page->text(shortItem), QStringLiteral("Short"));
    const QString cut = page->text(longItem);
    // U+2026 is the ellipsis character; dropping it with chopped(1) must leave a prefix of the
    // full text.
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(longText.startsWith(cut.chopped(1))) << cut.toStdString();

    // Measured in points with the report's font, the cut text fits its 100 points.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    const QFontMetricsF metrics(font);
    // horizontalAdvance is in pixels at the font's DPI; times 72 over fontDpi turns it into
    // points, the unit of the 100-point object.
    EXPECT_LE(metrics.horizontalAdvance(cut) * 72.0 / metrics.fontDpi(), 100.0);
    EXPECT_EQ(run.model.fonts().at(longItem.font), (PageFont{QStringLiteral("DejaVu Sans"), 9, false, false}));

    // Near the width: the longest run of "w" that fits stays whole, one more is cut.
    const auto points = [&](const QString &t) { return metrics.horizontalAdvance(t) * 72.0 / metrics.fontDpi(); };
    // Grows a run of w one at a time while it still fits 100 points, so fits is the longest that
    // fits and one more w overflows.
    QString fits;
    while (points(fits + u'w') <= 100.0)
        fits += u'w';
    LayoutRun edge;
    edge.send(4000, fits);
    edge.send(4000, fits + u'w');
    edge.finish();
    const auto edgePage = edge.model.page(0);
    EXPECT_EQ(edgePage->text(edgePage->items().at(1)), fits);
    EXPECT_TRUE(edgePage->text(edgePage->items().at(2)).endsWith(QChar(0x2026)));
}

TEST(PageLayout, SpilledPagesReadBackIdentical)
{
    LayoutRun kept;
    LayoutRun spilled({}, 1); // every finished page goes to the file
    for (LayoutRun *run : {&kept, &spilled}) {
        run->send(1000, QStringLiteral("Title"));
        for (int i = 0; i < 2000; ++i)
            run->send(4000, QStringLiteral("detail %1 ").arg(i) + QString(i % 17, QChar(u'é')));
        run->send(8000, QStringLiteral("Bye"));
        run->finish();
    }
    EXPECT_EQ(kept.model.spilledPages(), 0);
    EXPECT_EQ(spilled.model.spilledPages(), spilled.model.pageCount());
    EXPECT_EQ(spilled.model.bytesInMemory(), 0);
    // Title, 2000 details and Bye are 2002 sections; at twelve a page that is 166 full pages and
    // 10 sections on page 167.
    ASSERT_EQ(kept.model.pageCount(), 167);
    ASSERT_EQ(spilled.model.pageCount(), kept.model.pageCount());
    for (int p = 0; p < kept.model.pageCount(); ++p) {
        const auto a = kept.model.page(p);
        const auto b = spilled.model.page(p);
        ASSERT_TRUE(a && b) << p;
        EXPECT_EQ(b->number(), p + 1);
        ASSERT_EQ(a->items().size(), b->items().size()) << p;
        for (std::size_t i = 0; i < a->items().size(); ++i) {
            const PlacedItem &x = a->items()[i], &y = b->items()[i];
            // Every placed field is compared, not only the text, so a spilled page must round-trip
            // positions, sizes, font index and flags.
            EXPECT_EQ(std::make_tuple(x.x, x.y, x.width, x.height, x.section, x.font, x.flags, x.page),
                      std::make_tuple(y.x, y.y, y.width, y.height, y.section, y.font, y.flags, y.page));
            EXPECT_EQ(a->text(x), b->text(y));
        }
    }
    // The footer's Page N of M reads back from a spilled page with the final count.
    EXPECT_EQ(spilled.model.page(166)->text(spilled.model.page(166)->items().back()), QStringLiteral("Page 167 of 167"));
    // page returns nothing past the last page: pages are indexed from 0 here while number() counts
    // from 1.
    EXPECT_FALSE(spilled.model.page(167));
}

TEST(PageModel, BudgetBoundsThePagesHeld)
{
    PageModel model(64 * 1024);
    for (int p = 0; p < 500; ++p) {
        Page &page = model.newPage();
        for (int i = 0; i < 40; ++i) {
            PlacedItem item;
            item.y = float(i);
            page.add(item, QStringLiteral("page %1 item %2").arg(p).arg(i));
        }
        // After each new page the bytes held stay within the 64 KiB budget plus 8 KiB, the room
        // the test allows for the page being filled.
        EXPECT_LE(model.bytesInMemory(), 64 * 1024 + 8 * 1024) << p;
    }
    ASSERT_TRUE(model.finish());
    // More than 400 of the 500 pages went to the file, and page 123 still reads back its item
    // texts.
    EXPECT_GT(model.spilledPages(), 400);
    const auto page = model.page(123);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->text(page->items().at(7)), QStringLiteral("page 123 item 7"));
    EXPECT_EQ(model.page(499)->storedText(model.page(499)->items().at(39)), QStringLiteral("page 499 item 39"));
}
