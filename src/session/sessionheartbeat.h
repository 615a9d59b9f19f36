#pragma once

#include "store/storeerror.h"

#include <QDateTime>

#include <optional>

namespace qv {

class Clock;
class SessionContext;
class TableCursor;

//! The session row's heartbeat. Every few ticks of 30 seconds a running copy
//! writes its row's "Last Update" and "Next Update Due", so other workstations
//! can tell a live session from a dead one; a row that is gone means another
//! copy ended the session. The main window drives it from its timer; the logon
//! uses its schedule for the row it writes.
class SessionHeartbeat
{
public:
    static constexpr int kTickSeconds = 30;
    //! A row whose next update is this late belongs to a copy that stopped running.
    static constexpr int kDeadAfterMinutes = 20;

    //! Ticks between heartbeats: 4 for a session cursor showing up to 60 rows, else 10.
    static int ticksFor(int sessionRows) { return sessionRows <= 60 ? 4 : 10; }

    struct Schedule
    {
        int ticks = 0;   //!< until the next heartbeat
        QDateTime due;   //!< the row's "Next Update Due"
    };
    //! When the heartbeat written at \a now is next due.
    static Schedule schedule(int sessionRows, const QDateTime &now);

    //! True when the row's next update is more than 20 minutes overdue; a row
    //! without a due time is not dead. The logon removes the user's dead rows
    //! and reuses dead free ones; quorvelctl lists them as "dead".
    static bool isDead(const QDateTime &due, const QDateTime &now);

    enum class Beat {
        Waiting, //!< ticks are left, or there is no session row
        Written, //!< the row was written and the countdown starts again
        Lost,    //!< the row is gone: the session has ended
        Failed,  //!< the store refused (see error()); refused before the row was
                 //!< written, the countdown stays spent and the next tick tries again
    };

    //! \a sessions is the session table's cursor as the logon leaves it,
    //! filtered to the session's own row; the countdown and the row's number
    //! are the session context's.
    SessionHeartbeat(SessionContext &session, TableCursor &sessions, Clock &clock);

    //! One tick of the session timer.
    Beat tick();
    //! Why the last tick or resume() failed.
    const std::optional<StoreError> &error() const { return m_error; }

    //! Table maintenance holds the tables: the session cursor closes.
    void suspend();
    //! Opens the session cursor again; false when it cannot (see error()).
    bool resume();

private:
    SessionContext &m_session;
    TableCursor &m_sessions;
    Clock &m_clock;
    std::optional<StoreError> m_error;
};

} // namespace qv
