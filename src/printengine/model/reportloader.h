#pragma once

#include "printengine/model/reportdefinition.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv::pe {

//! Why a report file was refused: the file, where (1-based; 0 when the
//! whole file is concerned) and what was expected.
struct LoadError
{
    QString file;
    int line = 0;
    int column = 0;
    QString message;

    //! "FILE:LINE:COLUMN: MESSAGE" (just "FILE: MESSAGE" without a place).
    QString text() const;
};

//! Reads a report file (YAML, ".rpt"). On failure returns nothing and fills \a error.
//! Only a regular file of at most limits::reportFileBytes is read; anything else
//! is refused with the file's name and line 0, before it is read.
std::optional<ReportDefinition> loadReport(const QString &path, LoadError *error = nullptr);

//! Reads report file contents given as bytes (UTF-8). \a fileName names the
//! file in messages; relative database paths resolve against its folder.
std::optional<ReportDefinition> loadReportData(const QByteArray &data, const QString &fileName,
                                               LoadError *error = nullptr);

//! The same for contents already decoded.
std::optional<ReportDefinition> loadReportText(const QString &yaml, const QString &fileName,
                                               LoadError *error = nullptr);

} // namespace qv::pe
