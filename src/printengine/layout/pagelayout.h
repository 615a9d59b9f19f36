#pragma once

#include "printengine/job/printedsection.h"
#include "printengine/layout/pagemodel.h"

#include <QFontMetricsF>

#include <array>
#include <vector>

namespace qv::pe {

struct ReportSection;

//! Lays a run's sections out on pages into a PageModel: sections top to
//! bottom within the margins, the page header at each page's top and the page
//! footer at its bottom, group headers repeated on a new page, new page
//! before and after, and keep together.
//!
//! - The first page starts with the report header, then the page header.
//! - A section is never split: one that does not fit in what is left of the
//!   page goes to the next page (so every section is kept together); one
//!   taller than the page's body is placed at the body's top and overflows.
//! - A group with keepTogether keeps its header on the page of its first
//!   following section (the first detail, an inner header's first detail or
//!   its footer).
//! - A group with repeatHeader has the last sections of its header placed
//!   again below the page header of each page it continues on.
//! - A section with suppressBlank whose objects all print nothing takes no room.
//! - Text is one line: a text wider than its object is cut with an ellipsis
//!   ("…") to the object's width, measured with the object's font. An object
//!   of width 0 is not cut. Page values (page N, of M) are filled in when a
//!   page is read from the model.
//!
//! Runs on the run's thread: it uses only QFont and QFontMetricsF.
class PageLayout : public SectionSink
{
public:
    explicit PageLayout(PageModel &model);

    bool begin(const ReportDefinition &report, SectionEvaluator &evaluator, QString *error) override;
    bool add(const PrintedSection &section, QString *error) override;
    bool finish(QString *error) override;
    int pageNumber() const override;
    int pageCount() const override;

    PageModel &model() { return m_model; }

private:
    struct ObjectPlan
    {
        float x = 0, y = 0, width = 0, height = 0;
        qint32 graph = -1;
        quint16 font = 0;
        quint8 align = 0;
        bool isGraph = false;
    };
    struct SectionPlan
    {
        double height = 0;
        int area = 0;
        int group = 0;
        bool printed = true; //!< visible in a shown area
        bool newPageBefore = false, newPageAfter = false, suppressBlank = false;
        std::vector<ObjectPlan> objects;
    };

    bool isBlank(const PrintedSection &section) const;
    //! Whether \a text surely fits \a width points in font \a font without measuring it exactly.
    bool surelyFits(QStringView text, quint16 font, float width) const;
    //! Places \a sections from m_pending, then \a last (when given), together on one page where they fit.
    bool placeTogether(const PrintedSection *last, QString *error);
    //! Ends the page (placing its footer) and starts the next with its page
    //! header and the repeated headers of the open groups before \a repeatBelow.
    bool startPage(int repeatBelow, QString *error);
    //! Places the page header sections from \a y down.
    bool placePageHeaders(double y, QString *error);
    //! Evaluates the page header or footer \a sections now and places them from \a y down.
    bool placePageSections(const std::vector<int> &sections, double y, QString *error);
    //! On the first page, after its report header: the page header, where the
    //! next section would go.
    bool placeDeferredPageHeaders(QString *error);
    //! The room the first page's deferred page header takes before \a next.
    double deferredHeaderHeight(const SectionPlan &next) const;
    bool endPage(QString *error);
    void place(const PrintedSection &section, double y);
    void closeGroupsFrom(int group);

    PageModel &m_model;
    const ReportDefinition *m_report = nullptr;
    SectionEvaluator *m_evaluator = nullptr;
    std::vector<SectionPlan> m_plans;
    std::vector<QFontMetricsF> m_metrics;  //!< by font index
    std::vector<double> m_scale;           //!< metrics' units to points, by font index
    std::vector<float> m_maxCharWidth;     //!< in points, by font index
    //! By font index: the advance in points of each Latin-1 character, so the
    //! common text is checked against its width without shaping it.
    std::vector<std::array<float, 256>> m_latin1Advance;
    std::vector<int> m_pageHeaders, m_pageFooters; //!< printed sections of the page areas
    double m_left = 0, m_top = 0, m_bodyTop = 0, m_bodyBottom = 0, m_footerTop = 0;
    double m_y = 0;
    bool m_started = false;
    bool m_pageHasBody = false;
    bool m_breakPending = false;
    bool m_firstIsReportHeader = false; //!< the run began with the report header
    bool m_pageHeadersDeferred = false; //!< the first page's header waits below the report header
    PrintedSection m_scratch;

    // Open groups: the instance and the last header sections of each.
    std::vector<qint64> m_groupInstance;
    std::vector<std::vector<PrintedSection>> m_groupHeaders;
    std::vector<bool> m_repeatHeader, m_keepTogether;
    //! Group headers waiting to be placed with the section after them.
    std::vector<PrintedSection> m_pending;
    QString m_elided;
};

} // namespace qv::pe
