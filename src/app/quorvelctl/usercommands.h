#pragma once

#include <QStringList>

#include <optional>

namespace qv {

class SessionContext;
class StoreSession;

//! quorvelctl's commands that act as a user: "users list", "users
//! reset-password NAME", "passwd", "sessions list", "sessions kill NUMBER".
//! Each logs on first with a name and a password read from the terminal (or
//! standard input), under the logon window's rules, without a session row.
//! Returns the exit code.
int runUserCommand(const QStringList &args);

//! One line from the terminal (with \a prompt on standard error, without echo
//! for a \a secret) or from standard input; nothing at its end. Every command
//! reads standard input through this one buffer.
std::optional<QString> readConsoleLine(const QString &prompt, bool secret);

//! Logs on as the user commands do (name and password from the terminal or
//! standard input, the logon window's rules, no session row; an expired
//! password is refused) and fills \a session with the user's name, full name,
//! access group, number and rights. False with \a refusal when refused.
bool logOnAsUser(StoreSession &store, SessionContext &session, QString *refusal);

} // namespace qv
