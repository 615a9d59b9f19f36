/*
 * Places evaluated report sections onto pages of a PageModel. begin must run first: it turns every
 * section into a plan (height, print flags, object boxes, font indexes) and measures each font
 * once. add then takes each printed section in report order. It tracks open group instances, the
 * headers to repeat and the keep-together headers held back, then hands them to placeTogether,
 * which decides the page breaks. startPage and endPage place the page headers and footers through
 * the evaluator; finish flushes what is pending and closes the last page.
 */
#include "printengine/layout/pagelayout.h"

#include "printengine/model/reportdefinition.h"

#include <QFont>
#include <QHash>

#include <algorithm>

namespace qv::pe {

PageLayout::PageLayout(PageModel &model) : m_model(model) {}

// The error argument is unused, and begin always returns true. Calling it again resets every plan
// and all layout state.
bool PageLayout::begin(const ReportDefinition &report, SectionEvaluator &evaluator, QString *)
{
    m_report = &report;
    m_evaluator = &evaluator;
    const PageSetup &page = report.page;
    m_model.setPageSize(page.pageWidth(), page.pageHeight());
    m_model.setLeftMargin(page.marginLeft);
    m_left = page.marginLeft;
    m_top = page.marginTop;

    // An area shows when its first section's showArea is set.
    QHash<int, bool> areaShown; // section code of the area's first section → shown
    for (const ReportSection &section : report.sections)
        if (section.sectionNo() == 0)
            areaShown.insert(section.code, section.showArea);

    // Plans are indexed like report.sections, which is the index that PrintedSection::section
    // carries.
    m_plans.assign(std::size_t(report.sections.size()), {});
    m_pageHeaders.clear();
    m_pageFooters.clear();
    double headerHeight = 0, footerHeight = 0;
    for (int i = 0; i < report.sections.size(); ++i) {
        const ReportSection &section = report.sections[i];
        SectionPlan &plan = m_plans[std::size_t(i)];
        plan.height = section.height;
        plan.area = int(section.area());
        plan.group = section.groupNo();
        plan.printed = section.visible && areaShown.value(section.code - section.sectionNo() * 25, true);
        plan.newPageBefore = section.newPageBefore;
        plan.newPageAfter = section.newPageAfter;
        plan.suppressBlank = section.suppressBlank;
        plan.objects.reserve(std::size_t(section.objects.size()));
        for (const ReportObject &object : section.objects) {
            ObjectPlan o;
            o.x = float(object.rect.x);
            o.y = float(object.rect.y);
            o.width = float(object.rect.width);
            o.height = float(object.rect.height);
            o.align = quint8(object.align);
            o.isGraph = object.kind == ReportObject::Kind::Graph;
            o.graph = object.graph;
            const ObjectFont font = effectiveFont(report, section, object);
            // o.font later indexes m_metrics, m_scale, m_maxCharWidth and m_latin1Advance, which
            // are filled below in the order of m_model.fonts().
            o.font = m_model.fontIndex(PageFont{font.face, font.pointSize, font.bold.value_or(false),
                                                font.italic.value_or(false)});
            plan.objects.push_back(o);
        }
    }

    // Metrics of each font, with the factor from its units to points.
    m_metrics.clear();
    m_scale.clear();
    m_maxCharWidth.clear();
    m_latin1Advance.clear();
    for (const PageFont &f : m_model.fonts()) {
        QFont font(f.face);
        font.setPointSizeF(f.pointSize);
        font.setBold(f.bold);
        font.setItalic(f.italic);
        m_metrics.emplace_back(font);
        // Converts the font's device units to points. At 96 dpi the scale is 0.75, so an advance
        // of 20 units is 15 points.
        const double scale = 72.0 / m_metrics.back().fontDpi();
        m_scale.push_back(scale);
        m_maxCharWidth.push_back(float(m_metrics.back().maxWidth() * scale));
        // Latin-1 advances are kept per font, so surelyFits can sum widths without calling
        // QFontMetricsF.
        std::array<float, 256> &advance = m_latin1Advance.emplace_back();
        for (int c = 0; c < 256; ++c)
            advance[std::size_t(c)] = float(m_metrics.back().horizontalAdvance(QChar(c)) * scale);
    }

    // A section of height 0 fits its objects: down to the lowest object's
    // bottom, an object of height 0 taking a line of its font.
    for (int i = 0; i < report.sections.size(); ++i) {
        SectionPlan &plan = m_plans[std::size_t(i)];
        // Objects at y 10 with height 12, and at y 30 with height 0 in a font whose line is 14
        // points high, give the section a height of 44.
        if (plan.height <= 0)
            for (const ObjectPlan &o : plan.objects) {
                const double height = o.height > 0 ? double(o.height) : m_metrics[o.font].height() * m_scale[o.font];
                plan.height = std::max(plan.height, double(o.y) + height);
            }
        // Only printed page headers and footers take room. Their summed heights fix where the body
        // starts and ends.
        if (plan.printed && plan.area == int(Area::PageHeader)) {
            m_pageHeaders.push_back(i);
            headerHeight += plan.height;
        }
        if (plan.printed && plan.area == int(Area::PageFooter)) {
            m_pageFooters.push_back(i);
            footerHeight += plan.height;
        }
    }

    m_bodyTop = page.marginTop + headerHeight;
    // On a 792-point page with a 36-point bottom margin and 20 points of footers, the footers
    // start at 736.
    m_footerTop = page.pageHeight() - page.marginBottom - footerHeight;
    m_bodyBottom = m_footerTop;
    m_y = m_bodyTop;
    m_started = false;
    m_pageHasBody = false;
    m_breakPending = false;
    const std::size_t groups = std::size_t(report.groups.size());
    // -1 means no instance of that group level is open.
    m_groupInstance.assign(groups, -1);
    m_groupHeaders.assign(groups, {});
    m_repeatHeader.assign(groups, false);
    m_keepTogether.assign(groups, false);
    for (std::size_t g = 0; g < groups; ++g) {
        m_repeatHeader[g] = report.groups[qsizetype(g)].repeatHeader;
        m_keepTogether[g] = report.groups[qsizetype(g)].keepTogether;
    }
    m_pending.clear();
    return true;
}

// A section is blank only when no value has text or a page number and none of its objects is a
// graph. Values beyond the plan's objects are checked for text only.
bool PageLayout::isBlank(const PrintedSection &section) const
{
    const SectionPlan &plan = m_plans[std::size_t(section.section)];
    for (std::size_t i = 0; i < section.values.size(); ++i) {
        const PrintedValue &v = section.values[i];
        if (!v.text.isEmpty() || v.page != PrintedValue::Page::None)
            return false;
        if (i < plan.objects.size() && plan.objects[i].isGraph)
            return false;
    }
    return true;
}

void PageLayout::closeGroupsFrom(int group)
{
    // Also drops the headers stored for repeating, so a closed group's header never reappears on a
    // later page. A negative level closes every group.
    for (std::size_t g = std::size_t(std::max(group, 0)); g < m_groupInstance.size(); ++g) {
        m_groupInstance[g] = -1;
        m_groupHeaders[g].clear();
    }
}

bool PageLayout::add(const PrintedSection &section, QString *error)
{
    if (section.section < 0 || section.section >= int(m_plans.size())) {
        if (error)
            *error = QStringLiteral("the layout was sent section %1, which the report does not have").arg(section.section);
        return false;
    }
    const SectionPlan &plan = m_plans[std::size_t(section.section)];
    // A suppressed section is dropped before any group tracking, so its group state stays as it
    // was.
    if (plan.suppressBlank && isBlank(section))
        return true;
    const int area = plan.area;
    if (area == int(Area::GroupHeader) && plan.group < int(m_groupInstance.size())) {
        const std::size_t g = std::size_t(plan.group);
        // A new instance (or one with no instance) closes this group and all inner groups. Further
        // header sections of the same instance keep the group open and join its stored headers.
        if (m_groupInstance[g] != section.groupInstance || section.groupInstance < 0) {
            closeGroupsFrom(plan.group);
            m_groupInstance[g] = section.groupInstance;
        }
        // The header is stored before the keep-together return, so a held header can also repeat
        // on later pages.
        if (m_repeatHeader[g])
            m_groupHeaders[g].push_back(section);
        // A kept header waits in m_pending until the next section that is not held, and is then
        // placed on the same page as that section.
        if (m_keepTogether[g]) {
            m_pending.push_back(section);
            return true;
        }
    } else if (area == int(Area::GroupFooter)) {
        closeGroupsFrom(plan.group + 1);
    } else if (area == int(Area::ReportFooter)) {
        closeGroupsFrom(0);
    }
    if (!placeTogether(&section, error))
        return false;
    if (area == int(Area::GroupFooter))
        closeGroupsFrom(plan.group);
    return true;
}

bool PageLayout::placeTogether(const PrintedSection *last, QString *error)
{
    const auto planOf = [&](const PrintedSection &s) -> const SectionPlan & { return m_plans[std::size_t(s.section)]; };
    // With nothing pending and no last section, as when finish calls with nullptr, there is
    // nothing to place.
    const PrintedSection *first = m_pending.empty() ? last : &m_pending.front();
    if (!first)
        return true;
    // Headers being placed now are not repeated above themselves.
    const auto repeatBelow = [&](const PrintedSection &s) {
        const SectionPlan &p = planOf(s);
        return p.area == int(Area::GroupHeader) ? p.group : int(m_groupInstance.size());
    };
    double total = 0;
    for (const PrintedSection &s : m_pending)
        total += planOf(s).height;
    if (last)
        total += planOf(*last).height;

    // The first section opens the first page and decides whether the report header precedes the
    // page headers there.
    if (!m_started) {
        m_firstIsReportHeader = planOf(*first).area == int(Area::ReportHeader);
        if (!startPage(repeatBelow(*first), error))
            return false;
    } else if (m_pageHasBody && (m_breakPending || planOf(*first).newPageBefore
                                 || m_y + total + deferredHeaderHeight(planOf(*first)) > m_bodyBottom)) {
        if (!startPage(repeatBelow(*first), error))
            return false;
    }
    const auto placeOne = [&](const PrintedSection &s, bool isFirst) {
        const SectionPlan &p = planOf(s);
        if (p.area != int(Area::ReportHeader) && !placeDeferredPageHeaders(error))
            return false;
        // Sections after the first may still break one by one when the block as a whole does not
        // fit.
        if (!isFirst && m_pageHasBody && (m_breakPending || p.newPageBefore || m_y + p.height > m_bodyBottom))
            if (!startPage(repeatBelow(s), error))
                return false;
        place(s, m_y);
        m_y += p.height;
        m_pageHasBody = true;
        if (p.newPageAfter)
            m_breakPending = true;
        return true;
    };
    bool isFirst = true;
    for (const PrintedSection &s : m_pending) {
        if (!placeOne(s, isFirst))
            return false;
        isFirst = false;
    }
    m_pending.clear();
    // The pending sections are placed first, then the section that released them.
    return !last || placeOne(*last, isFirst);
}

bool PageLayout::endPage(QString *error)
{
    // Owed page headers are placed even on a page holding only the report header, before the
    // footers.
    if (!placeDeferredPageHeaders(error))
        return false;
    return placePageSections(m_pageFooters, m_footerTop, error);
}

bool PageLayout::placePageHeaders(double y, QString *error)
{
    return placePageSections(m_pageHeaders, y, error);
}

bool PageLayout::placePageSections(const std::vector<int> &sections, double y, QString *error)
{
    for (const int index : sections) {
        m_scratch.values.clear();
        m_scratch.section = index;
        m_scratch.groupInstance = -1;
        if (!m_evaluator->evaluate(index, m_scratch, error))
            return false;
        // Set again after evaluation, so isBlank and place read this section's plan whatever
        // evaluate left in the scratch section.
        m_scratch.section = index;
        if (!(m_plans[std::size_t(index)].suppressBlank && isBlank(m_scratch)))
            place(m_scratch, y);
        // y advances past a suppressed section as well, so the page sections keep fixed positions.
        y += m_plans[std::size_t(index)].height;
    }
    return true;
}

double PageLayout::deferredHeaderHeight(const SectionPlan &next) const
{
    // The owed headers take bodyTop minus the top margin, which is their summed height. A report
    // header placed before them is not charged for them.
    return m_pageHeadersDeferred && next.area != int(Area::ReportHeader) ? m_bodyTop - m_top : 0;
}

bool PageLayout::placeDeferredPageHeaders(QString *error)
{
    if (!m_pageHeadersDeferred)
        return true;
    m_pageHeadersDeferred = false;
    if (!placePageHeaders(m_y, error))
        return false;
    // The headers sit right below the report header, and the body continues below them.
    m_y += m_bodyTop - m_top;
    return true;
}

bool PageLayout::startPage(int repeatBelow, QString *error)
{
    // The previous page gets its footers before the new page is opened.
    if (m_started && !endPage(error))
        return false;
    const bool firstPage = !m_started;
    m_started = true;
    m_model.newPage();
    // The report header comes first on the first page, the page header below it.
    if (firstPage && m_firstIsReportHeader) {
        m_pageHeadersDeferred = true;
        m_y = m_top;
        m_pageHasBody = false;
        m_breakPending = false;
        return !m_model.failed(error);
    }
    if (!placePageHeaders(m_top, error))
        return false;
    m_y = m_bodyTop;
    // With three groups and repeatBelow 2, the stored headers of open groups 0 and 1 are placed,
    // in level order.
    const int groups = std::min(repeatBelow, int(m_groupHeaders.size()));
    for (int g = 0; g < groups; ++g) {
        if (m_groupInstance[std::size_t(g)] < 0)
            continue;
        for (const PrintedSection &s : m_groupHeaders[std::size_t(g)]) {
            place(s, m_y);
            m_y += m_plans[std::size_t(s.section)].height;
        }
    }
    m_pageHasBody = false;
    m_breakPending = false;
    return !m_model.failed(error);
}

void PageLayout::place(const PrintedSection &section, double y)
{
    const SectionPlan &plan = m_plans[std::size_t(section.section)];
    Page &page = m_model.currentPage();
    // Objects without a value and values without an object are both skipped.
    const std::size_t n = std::min(plan.objects.size(), section.values.size());
    for (std::size_t i = 0; i < n; ++i) {
        const ObjectPlan &o = plan.objects[i];
        const PrintedValue &v = section.values[i];
        PlacedItem item;
        item.x = float(m_left + o.x);
        item.y = float(y + o.y);
        item.width = o.width;
        item.height = o.height;
        item.section = section.section;
        item.font = o.font;
        item.align = o.align;
        item.page = v.page;
        if (v.numeric)
            item.flags |= PlacedItem::Numeric;
        if (o.isGraph) {
            item.flags |= PlacedItem::Graph;
            item.graph = o.graph;
            page.add(item, {});
            continue;
        }
        // Page-number items and empty texts are added with no text.
        if (v.page != PrintedValue::Page::None || v.text.isEmpty()) {
            page.add(item, {});
            continue;
        }
        // Most texts are far narrower than their objects: only those that
        // might not fit by their widest character are measured.
        if (o.width > 0 && !surelyFits(v.text, o.font, o.width)) {
            const QFontMetricsF &metrics = m_metrics[o.font];
            const double scale = m_scale[o.font];
            if (metrics.horizontalAdvance(v.text) * scale > o.width) {
                // The text is cut with an ellipsis to the object's width, converted back to font
                // units.
                m_elided = metrics.elidedText(v.text, Qt::ElideRight, o.width / scale);
                page.add(item, m_elided);
                continue;
            }
        }
        page.add(item, v.text);
    }
}

bool PageLayout::surelyFits(QStringView text, quint16 font, float width) const
{
    // Ten characters with a widest character of 6 points need at most 60 points, which surely fit
    // a 72-point box.
    if (float(text.size()) * m_maxCharWidth[font] <= width)
        return true;
    // The sum of the characters' own advances, with room for kerning and
    // rounding: a text near its width is measured exactly.
    const std::array<float, 256> &advance = m_latin1Advance[font];
    float sum = 0;
    for (const QChar c : text) {
        // A character outside Latin-1 has no table entry, so such a text is measured exactly.
        if (c.unicode() > 0xFF)
            return false;
        sum += advance[c.unicode()];
    }
    // The 5% margin leaves room for kerning and rounding, so texts close to the width are measured
    // exactly.
    return sum <= width * 0.95f;
}

bool PageLayout::finish(QString *error)
{
    // Kept headers that no later section released are placed now.
    if (!m_pending.empty() && !placeTogether(nullptr, error))
        return false;
    // A report that placed nothing still gets one page with its page headers and footers.
    if (!m_started && !startPage(0, error))
        return false;
    if (!endPage(error))
        return false;
    return m_model.finish(error);
}

int PageLayout::pageNumber() const
{
    // Before the first page the number is 1. A pending break counts the page it will open.
    if (!m_started)
        return 1;
    return m_model.pageCount() + (m_breakPending ? 1 : 0);
}

// Reports at least one page, even before any page exists.
int PageLayout::pageCount() const { return std::max(1, m_model.pageCount()); }

} // namespace qv::pe
