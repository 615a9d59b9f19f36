#pragma once

#include <QString>

namespace qv {

inline QString applicationTitle() { return QStringLiteral("Quorvel Reports"); }

//! The program's general error handler: shows a failure's message in an error
//! box captioned with the application title; the operation in progress ends.
void reportError(const QString &message);

} // namespace qv
