/*
 * Keeps the session row's timestamps current. tick counts down the context's heartbeatCountdown
 * and, at zero with a session row, checks that the row is still this session's. It then writes
 * Last Update and Next Update Due and resets the countdown from schedule. Store errors become Lost
 * or Failed, and the error is kept for error(). suspend and resume close and reopen the cursor
 * around table maintenance.
 */
#include "sessionheartbeat.h"

#include "sessioncontext.h"

#include "platform/clock.h"
#include "store/tablecursor.h"

namespace qv {

SessionHeartbeat::Schedule SessionHeartbeat::schedule(int sessionRows, const QDateTime &now)
{
    const int ticks = ticksFor(sessionRows);
    // Example: 60 rows or fewer gives 4 ticks, so the row is due 120 seconds after now.
    return {ticks, now.addSecs(qint64(ticks) * kTickSeconds)};
}

bool SessionHeartbeat::isDead(const QDateTime &due, const QDateTime &now)
{
    // With kDeadAfterMinutes at 20, a row due at 10:00 counts as dead only after 10:20.
    return due.isValid() && due.addSecs(qint64(kDeadAfterMinutes) * 60) < now;
}

SessionHeartbeat::SessionHeartbeat(SessionContext &session, TableCursor &sessions, Clock &clock)
    : m_session(session)
    , m_sessions(sessions)
    , m_clock(clock)
{}

SessionHeartbeat::Beat SessionHeartbeat::tick()
{
    // The countdown drops before the test, so a countdown of 4 writes on the fourth tick; with no
    // session number it keeps dropping and never writes.
    if (--m_session.heartbeatCountdown > 0 || m_session.sessionNumber <= 0)
        return Beat::Waiting;
    m_error.reset();
    try {
        if (!m_sessions.isOpen())
            m_sessions.open();
        // The cursor stays filtered to the own row: not finding it means another copy removed it.
        if (!m_sessions.findFirst() || m_sessions[QStringLiteral("Validation #")].asInteger() != m_session.sessionNumber)
            return Beat::Lost;
        const QDateTime now = m_clock.now();
        m_sessions.edit();
        m_sessions[QStringLiteral("Last Update")].setDateTime(now);
        const Schedule next = schedule(m_sessions.recordCount(), now);
        m_session.heartbeatCountdown = next.ticks;
        m_sessions[QStringLiteral("Next Update Due")].setDateTime(next.due);
        m_sessions.post();
        return Beat::Written;
    } catch (const StoreError &e) {
        if (e.code() == StoreErrorCode::RowDeleted) {
            m_sessions.cancel();
            return Beat::Lost; // removed between the find and the write
        }
        try {
            m_sessions.cancel(); // a failed write must not be written again by the next find
        } catch (const StoreError &) {
        }
        m_error = e;
        return Beat::Failed;
    }
}

void SessionHeartbeat::suspend()
{
    try {
        m_sessions.close();
    } catch (const StoreError &) {
    }
}

bool SessionHeartbeat::resume()
{
    m_error.reset();
    try {
        m_sessions.open();
    } catch (const StoreError &e) {
        m_error = e;
        return false;
    }
    return true;
}

} // namespace qv
