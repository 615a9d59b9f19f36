#pragma once

#include "session/dbpasswords.h"
#include "session/reportconstants.h"
#include "session/reportheaders.h"

#include <optional>

namespace qv {

class Registry;

//! How the fiscal constants, the report headers and the database password
//! aliases are read from and written to the settings registry, under
//! SessionContext::constantsKey() (constants and headers) and
//! SessionContext::databasePasswordsKey().
namespace ReportSettings {

//! Missing key (a fresh installation): every value's default ("1st Qtr" ...,
//! "/", format 0) and the 1990 quarters (1 January, 1 April, 1 July,
//! 1 October). A quarter date of another kind makes all four the 1990 quarters.
reportConstantsT loadConstants(const Registry &registry);
//! All sixteen values, as strings.
bool saveConstants(Registry &registry, const reportConstantsT &constants);

reportHeadersT loadHeaders(const Registry &registry);
bool saveHeaders(Registry &registry, const reportHeadersT &headers);

//! Fills \a folder from the registry (sorted value names, the first 50); a
//! missing key leaves it as it is.
void loadAliases(const Registry &registry, dbPwrdFolderT &folder);
//! Rewrites the key from "00" in one registry write; an empty list leaves no key.
bool saveAliases(Registry &registry, const dbPwrdFolderT &folder);

} // namespace ReportSettings
} // namespace qv
