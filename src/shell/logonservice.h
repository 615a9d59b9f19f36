#pragma once

#include "session/logonverdicts.h"

#include <QString>

#include <functional>

namespace qv {

class Clock;
class SessionContext;
class TBaseData;
class TableCursor;

//! Checks a name and a password against the user and access group tables,
//! admits the session under the group's limit and writes the session row.
//! Every refusal comes back as the text the logon window shows in its caption.
class LogonService
{
public:
    enum class Outcome { LoggedOn, Refused, Cancelled };
    struct Result
    {
        Outcome outcome = Outcome::Refused;
        QString caption; //!< the refusal, for the window's caption line
    };

    //! Runs the password change window on the user's row; true when a new password was stored.
    using PasswordChange = std::function<bool(TableCursor &userRow)>;
    //! Runs the excess-session window on the session cursor (filtered to the user's rows).
    using ExcessSessions = std::function<void(TableCursor &sessions, int limit, int count)>;

    LogonService(TBaseData &data, SessionContext &session, Clock &clock);

    void setPasswordChange(PasswordChange run) { m_passwordChange = std::move(run); }
    void setExcessSessions(ExcessSessions run) { m_excessSessions = std::move(run); }

    //! One press of "Ok".
    Result attempt(const QString &name, const QString &password);
    int failedAttempts() const { return m_failed; }

private:
    Result admit(const QString &name, const QString &password);
    Result refuse(LogonVerdicts::Refusal refusal, int limit = 0);
    //! The user's live session rows, counted from the first up to \a limit; dead rows are deleted on the way.
    int countLiveSessions(TableCursor &sessions, int limit, bool removeDead);
    bool createSessionRow(TableCursor &sessions, int *sessionNumber);
    void complete(const QString &name, int sessionNumber, int daysLeft, bool mayChange);

    TBaseData &m_data;
    SessionContext &m_session;
    Clock &m_clock;
    PasswordChange m_passwordChange;
    ExcessSessions m_excessSessions;
    int m_failed = 0;
};

} // namespace qv
