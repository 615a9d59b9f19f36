#pragma once

#include "printengine/job/printedsection.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringEncoder>

#include <memory>
#include <vector>

namespace qv::pe {

//! Where and how a run's sections go to a CSV file.
struct CsvExport
{
    QString path;             //!< the file written; replaced only when the run ends well
    QChar separator = u',';   //!< between fields
};

//! Writes a run's sections as CSV (RFC 4180): one row per section sent that has
//! something to write (a section of no objects, or only graphs, makes none), with
//! its objects' values ordered by their x (then y) on the section, graphs
//! left out. A field holding the separator, a quote, CR or LF is quoted,
//! its quotes doubled; rows end with CR LF; UTF-8 without a byte order mark.
//! Page headers and footers are not sent to it, so they print no rows; a CSV
//! file has no pages, so a page value reads as on page 1 of 1.
//!
//! The rows go to a temporary file beside the target, which finish() renames
//! over it: a run that fails or stops before finish() leaves the target as
//! it was and no temporary file behind.
class CsvWriter : public SectionSink
{
public:
    explicit CsvWriter(CsvExport options);
    ~CsvWriter() override;

    bool begin(const ReportDefinition &report, SectionEvaluator &evaluator, QString *error) override;
    bool add(const PrintedSection &section, QString *error) override;
    bool finish(QString *error) override;

    //! \a text as one CSV field (quoted where it must be) appended to \a row.
    static void appendField(QString &row, QStringView text, QChar separator);

private:
    bool flush(QString *error);

    CsvExport m_options;
    std::unique_ptr<QSaveFile> m_file;
    //! By section index: the indexes of the objects written, left to right.
    std::vector<std::vector<int>> m_columns;
    QString m_row;
    QByteArray m_buffer;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
};

} // namespace qv::pe
