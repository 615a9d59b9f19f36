#pragma once

#include <QStringList>

namespace qv {

//! quorvelctl's commands that act as a user: "users list", "users
//! reset-password NAME", "passwd", "sessions list", "sessions kill NUMBER".
//! Each logs on first with a name and a password read from the terminal (or
//! standard input), under the logon window's rules, without a session row.
//! Returns the exit code.
int runUserCommand(const QStringList &args);

} // namespace qv
