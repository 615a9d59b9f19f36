#pragma once

#include <QString>

namespace qv::pe {

//! Where and how a job's run is exported: the file format and the file.
struct ExportOptions
{
    enum class Format { Csv, Text };
    Format format = Format::Csv;
    QString path; //!< the file written; it is replaced only when the run ends well

    bool operator==(const ExportOptions &) const = default;
};

} // namespace qv::pe
