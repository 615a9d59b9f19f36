#pragma once

#include <QString>

namespace qv {

//! The one-way encoding of user passwords kept in the user table. The format
//! is stored data: it must never change.
namespace PasswordEncoder {

//! The encoded form (1 to 12 characters of 0-9 and A-Z) of \a password, after
//! removing its trailing blanks; characters are encoded from their UTF-8 bytes.
QString encode(const QString &password);

//! limit[i] = trunc(0.499 x (13 + 2i)^12) - 3, computed exactly.
qint64 limit(int i);

} // namespace PasswordEncoder
} // namespace qv
