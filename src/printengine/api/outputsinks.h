#pragma once

#include "printengine/api/exportoptions.h"
#include "printengine/job/printedsection.h"

#include <QString>

#include <memory>

namespace qv::pe {

struct ReportDefinition;

//! The sink a run of \a report writes \a options' export through: the one
//! place where the engine picks its writer for an export format. Null with
//! \a error when there is no writer for it. The file is written only while
//! the run goes on and replaces \a options.path when the run finishes; a run
//! that fails or is cancelled leaves no file behind.
std::unique_ptr<SectionSink> makeExportSink(const ReportDefinition &report, const ExportOptions &options,
                                            QString *error);

} // namespace qv::pe
