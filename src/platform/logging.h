#pragma once

#include <QString>

namespace qv {

//! Sends Qt's messages to "<program>.log" in Paths::logDirectory() (the file is
//! moved to "<program>.log.1" when it passes 1 MiB) and warnings and worse to
//! standard error too. Returns the log file's path.
QString installLogging(const QString &program);

} // namespace qv
