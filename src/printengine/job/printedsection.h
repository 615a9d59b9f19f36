#pragma once

#include <QString>

#include <vector>

namespace qv::pe {

struct ReportDefinition;

//! One object's value in a printed section: its text formatted by the
//! object's format, or a page value that only the layout knows.
struct PrintedValue
{
    enum class Page : quint8 { None, PageNumber, TotalPages, PageNOfM };
    QString text;            //!< formatted; empty for Page values and graphs
    Page page = Page::None;  //!< set: the layout fills the text in
    bool numeric = false;    //!< a number or currency (CSV and text align it right)
};

//! A section as a run prints it: which section of the report and the values
//! of its objects, one per object of the section in the section's order.
struct PrintedSection
{
    int section = -1;  //!< index in ReportDefinition::sections
    //! For group headers and footers: the number (from 0) of the group
    //! instance over the whole run, so a layout can tell a new instance from a
    //! repeated header. -1 elsewhere.
    qint64 groupInstance = -1;
    std::vector<PrintedValue> values;
};

//! What evaluates sections for the layout when the layout decides they print:
//! page headers and footers, and group headers repeated on a new page. The
//! run gives it with its current record and group values.
class SectionEvaluator
{
public:
    virtual ~SectionEvaluator() = default;
    //! The section at \a sectionIndex evaluated now; false with \a error when a
    //! formula fails.
    virtual bool evaluate(int sectionIndex, PrintedSection &out, QString *error) = 0;
};

//! Where a run sends the sections it prints, in print order: the report
//! header, group headers, details, group footers and the report footer. Page
//! headers and footers are not sent: the layout asks the evaluator for them.
//! Only visible sections of visible areas are sent.
//!
//! Called on the run's thread. A false return stops the run with \a error.
class SectionSink
{
public:
    virtual ~SectionSink() = default;
    virtual bool begin(const ReportDefinition &report, SectionEvaluator &evaluator, QString *error) = 0;
    virtual bool add(const PrintedSection &section, QString *error) = 0;
    //! After the last section of a run that went to its end.
    virtual bool finish(QString *error) = 0;
    //! The page the next section lands on, from 1 (formulas read it).
    virtual int pageNumber() const { return 1; }
    //! The pages so far.
    virtual int pageCount() const { return 1; }
};

} // namespace qv::pe
