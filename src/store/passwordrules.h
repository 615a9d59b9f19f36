#pragma once

#include <QString>

namespace qv {

//! The rules every new password must pass.
namespace PasswordRules {

//! The most characters the password boxes of the windows take (the logon box has no limit).
constexpr int kMaxLength = 12;

//! The password with its trailing blanks removed (leading blanks stay and count).
QString trimmed(const QString &password);

//! Empty when \a password is accepted, else the one message of the first rule
//! it fails: shorter than 6, all letters (A-Z, a-z), all digits.
QString check(const QString &password);

//! Empty when \a password, trailing blanks removed, is no longer than the
//! password boxes take (kMaxLength), else the message that says so. For input
//! that does not come through those boxes, such as the command line.
QString checkLength(const QString &password);

} // namespace PasswordRules
} // namespace qv
