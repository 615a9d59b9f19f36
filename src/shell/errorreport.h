#pragma once

#include <QString>

namespace qv {

class StoreError;

//! The program's general error handler: shows a failure's message in an error
//! box captioned with the application title; the operation in progress ends.
void reportError(const QString &message);
void reportError(const StoreError &error);

//! The store error box: a warning captioned "<operation> - Store Error" with
//! "ERROR code 'message'" and the store's context lines.
void showStoreErrorBox(const QString &operation, const StoreError &error);

inline QString applicationTitle() { return QStringLiteral("Quorvel Reports"); }

} // namespace qv
