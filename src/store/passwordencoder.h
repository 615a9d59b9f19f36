#pragma once

#include <QByteArray>
#include <QString>

#include <array>

namespace qv {

//! The one-way encoding of user passwords kept in the user table. The format
//! is stored data: it must never change.
namespace PasswordEncoder {

//! The encoded form (1 to 12 characters of 0-9 and A-Z) of \a password, after
//! removing its trailing blanks; characters are encoded from their UTF-8 bytes.
QString encode(const QString &password);

//! limit[i] = trunc(0.499 x (13 + 2i)^12) - 3, computed exactly.
qint64 limit(int i);

//! Every step of one encoding, for checking the stored format.
struct Trace
{
    QByteArray salt;
    QByteArray bytes;               //!< b[0] to b[19] of password + salt + password + salt
    std::array<quint64, 4> products{}; //!< L(k) x R(k)
    quint64 accumulator = 0;
    int base = 0;
    QString encoded;
};
Trace trace(const QString &password);

} // namespace PasswordEncoder
} // namespace qv
