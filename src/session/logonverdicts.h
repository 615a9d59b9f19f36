#pragma once

#include "store/useraccounts.h"

#include <QString>

namespace qv {

//! What a refused logon is told, in the logon window's caption line and on
//! quorvelctl's standard error alike.
namespace LogonVerdicts {

enum class Refusal {
    BadCredentials, //!< a first wrong name or password
    LastTry,        //!< the second: the next one closes the logon window
    Suspended,
    Expired,
    SessionTable,   //!< the session table cannot be opened or written
    SessionLimit,   //!< the group's active sessions are all taken
};

//! The refusal's text; \a sessionLimit is the group's "Max Current Logons".
QString text(Refusal refusal, int sessionLimit = 0);

//! The text of a refusing verdict of UserAccounts::check (a wrong password
//! counting as a first one); empty for Accepted.
QString text(UserAccounts::Verdict verdict);

} // namespace LogonVerdicts
} // namespace qv
