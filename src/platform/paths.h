#pragma once

#include <QString>

namespace qv::Paths {

//! The folder of this workstation's own files (settings registry, logs, store
//! configuration): QUORVEL_HOME when set, else the user's configuration folder.
//! Two program runs with different QUORVEL_HOME values are two workstations.
QString workstationHome();

//! The settings registry file of this workstation.
QString registryFile();

//! Where program logs go: QUORVEL_HOME/logs, else the user's state folder.
QString logDirectory();

//! The user's data folder for Quorvel (data locations such as the demo one live here).
QString userDataDirectory();

//! The embedded demo data location used by the README's run command.
QString demoDataLocation();

//! Where the single-instance lock lives: QUORVEL_HOME when set (one lock per
//! workstation), else the login's runtime folder, else the temporary folder.
QString instanceLockDirectory();

//! Makes sure \a path exists as a directory; false when it cannot be made.
bool ensureDirectory(const QString &path);

} // namespace qv::Paths
