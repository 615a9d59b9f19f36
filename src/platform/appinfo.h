#pragma once

#include <QString>

namespace qv::AppInfo {

//! The program's version, four numbers joined by points.
QString version();
//! The date and the time this build was made.
QString buildDate();
QString buildTime();

} // namespace qv::AppInfo
