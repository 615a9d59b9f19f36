#pragma once

#include <QString>

namespace qv {

inline QString applicationTitle() { return QStringLiteral("Quorvel Reports"); }

//! The program's general error handler: shows a failure's message in an error
//! box captioned with the application title; the operation in progress ends.
void reportError(const QString &message);

//! What the exception being handled says (call it in a catch block): its own
//! text, "out of memory" for a failed allocation, or a plain text for a thrown
//! value of no known kind.
QString currentExceptionText();

//! Reports an exception that no code expected, caught at \a where ("an event
//! handler"): logged, then shown through reportError. Never throws; when even
//! the report fails (no memory left), the message goes to standard error.
void reportUnexpectedException(const QString &where) noexcept;

} // namespace qv
