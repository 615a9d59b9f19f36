/*
 * Maps each logon refusal, and each refusing account verdict, to the message the user sees.
 */
#include "logonverdicts.h"

namespace qv::LogonVerdicts {

QString text(Refusal refusal, int sessionLimit)
{
    switch (refusal) {
    case Refusal::BadCredentials: return QStringLiteral("Please check the Name and Password");
    case Refusal::LastTry: return QStringLiteral("Last try. Check your Name and Password");
    case Refusal::Suspended: return QStringLiteral("Sorry, your access rights have been suspended");
    case Refusal::Expired: return QStringLiteral("Your password has expired, please try again");
    case Refusal::SessionTable: return QStringLiteral("Sorry, error openning the 'Session' table");
    case Refusal::SessionLimit:
        // The plural "s" is added only from 2 up: 1 gives "1 active session", and 0 also gives "0
        // active session".
        return QStringLiteral("Sorry, you are only allowed %1 active session%2")
            .arg(sessionLimit)
            .arg(sessionLimit >= 2 ? QStringLiteral("s") : QString());
    }
    return {};
}

QString text(UserAccounts::Verdict verdict)
{
    switch (verdict) {
    case UserAccounts::Verdict::BadCredentials: return text(Refusal::BadCredentials);
    case UserAccounts::Verdict::Suspended: return text(Refusal::Suspended);
    case UserAccounts::Verdict::Expired: return text(Refusal::Expired);
    // Accepted has no message; it and any value outside the enum end in an empty text.
    case UserAccounts::Verdict::Accepted: break;
    }
    return {};
}

} // namespace qv::LogonVerdicts
