#pragma once

#include "storelocation.h"
#include "storesession.h"

#include <QDate>
#include <QString>

namespace qv {

//! Making and checking internal databases (the administrator's commands).
namespace DataLocation {

//! The access group every delivered database has.
inline QString adminGroup() { return QStringLiteral("SystemAdmin"); }
//! The demo administrator and the password a newcomer logs on with.
inline QString demoUser() { return QStringLiteral("admin"); }
inline QString demoPassword() { return QStringLiteral("quorvel1"); }
//! A password last changed on this day must be changed at the next logon.
inline QDate forcedChangeDate() { return QDate(1980, 1, 1); }

//! Makes a delivered internal database at \a location: the seven tables and
//! the access group "SystemAdmin"; with \a demo also the demo administrator.
//! All of it or nothing: a killed creation leaves no database behind. Refuses
//! a location that already holds one, and while another creation of the same
//! location runs. Throws StoreError.
void create(const StoreLocation &location, bool demo);

//! Opens \a location as it is and checks it: a missing table, schema version
//! or access group "SystemAdmin" is a problem; an empty user table is not.
//! Throws StoreError when it cannot be opened.
StoreCheck check(const StoreLocation &location);

} // namespace DataLocation
} // namespace qv
