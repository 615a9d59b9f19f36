/*
 * Picks the writer for an export format. Csv and Text each get their writer aimed at the options'
 * path. Any other format value returns null and, when error is given, sets a message.
 */
#include "printengine/api/outputsinks.h"

#include "printengine/model/reportdefinition.h"
#include "printengine/output/csvwriter.h"
#include "printengine/output/textwriter.h"

namespace qv::pe {

std::unique_ptr<SectionSink> makeExportSink(const ReportDefinition &, const ExportOptions &options, QString *error)
{
    switch (options.format) {
    case ExportOptions::Format::Csv:
        return std::make_unique<CsvWriter>(CsvExport{options.path});
    case ExportOptions::Format::Text:
        return std::make_unique<TextWriter>(TextExport{options.path});
    }
    if (error)
        *error = QStringLiteral("There is no writer for this export format.");
    return nullptr;
}

} // namespace qv::pe
