#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace qv {

class Clock;

//! What the program log keeps of logon attempts, in the logon window and on
//! the command line alike, and the pause after a refused logon on the command
//! line that makes guessing passwords there slow.
namespace LogonAudit {

//! The pause after a refused logon on the command line when nothing else is set.
constexpr int kDefaultPauseMs = 1000;

//! The line written for one attempt: accepted or refused, the name as typed
//! (quoted, control characters shown as "?"), this workstation's host name and
//! QUORVEL_HOME, and \a detail (the refusal, or the session). The log adds the
//! time. No password is ever passed here.
QString line(bool accepted, const QString &name, const QString &detail, const QProcessEnvironment &env);

//! Writes line() to the program log, as information.
void record(bool accepted, const QString &name, const QString &detail);

//! The pause in milliseconds of program clock time: QUORVEL_LOGON_PAUSE (a whole
//! number of milliseconds, 0 for none; a test aid) when it is set and readable,
//! else kDefaultPauseMs.
int pauseMs(const QProcessEnvironment &env);

//! Waits \a ms of \a clock's time, running the event loop meanwhile; on a clock
//! run faster (QUORVEL_CLOCK_SPEED) the wait is shorter in real time.
void pause(Clock &clock, int ms);

} // namespace LogonAudit
} // namespace qv
