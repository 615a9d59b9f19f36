#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

//! The start option that sets where the internal database lives and ends:
//! "SetDataAlias=" followed by the location.
namespace DataAliasMode {

//! The location when the arguments (joined with single blanks, so a path with
//! blanks works) begin with "SetDataAlias=" in any letter case and something
//! follows it; nothing otherwise (an ordinary start).
std::optional<QString> locationFrom(const QStringList &arguments);

//! Points the alias "Quorvel Internal Data" at \a location. A failure is shown
//! as "Warning - Data Alias Setup ERROR"; success shows nothing.
bool run(const QString &location);

} // namespace DataAliasMode
} // namespace qv
