#pragma once

#include "printengine/job/printedsection.h"
#include "printengine/layout/pagelayout.h"
#include "printengine/layout/pagemodel.h"

#include <QString>

namespace qv::pe {

//! Where and how pages go to a plain text file.
struct TextExport
{
    QString path;             //!< the file written; replaced only when writing ends well
    double columnWidth = 6;   //!< points per character column
    //! Between pages: a form feed (true) or a line of dashes (false).
    bool formFeed = true;
};

//! Writes the pages of \a model as plain text, UTF-8 with LF line ends: each
//! page's items in lines by their y (items whose tops are within 3 points
//! share a line, in the order of their tops), each at the column of its x
//! from the left margin (right-aligned and numeric items end at their right
//! edge, centred items are centred); an item that would overwrite the one
//! before it on its line moves right, one space after it. Graphs print
//! nothing. Pages are separated by a form feed or a rule.
//!
//! The text goes to a temporary file beside the target, renamed over it at
//! the end: on failure the target is as it was and no temporary file remains.
bool writeText(const PageModel &model, const TextExport &options, QString *error);

//! A run's sections laid out on pages and written as text by finish() (the
//! layout and writeText() together, for a run that exports to text). Nothing
//! is written unless the run reaches finish().
class TextWriter : public SectionSink
{
public:
    explicit TextWriter(TextExport options, qint64 pageBudget = PageModel::defaultBudget);

    bool begin(const ReportDefinition &report, SectionEvaluator &evaluator, QString *error) override
    {
        return m_layout.begin(report, evaluator, error);
    }
    bool add(const PrintedSection &section, QString *error) override { return m_layout.add(section, error); }
    bool finish(QString *error) override { return m_layout.finish(error) && writeText(m_model, m_options, error); }
    int pageNumber() const override { return m_layout.pageNumber(); }
    int pageCount() const override { return m_layout.pageCount(); }

    const PageModel &model() const { return m_model; }

private:
    TextExport m_options;
    PageModel m_model;
    PageLayout m_layout;
};

} // namespace qv::pe
