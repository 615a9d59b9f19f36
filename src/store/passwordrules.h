#pragma once

#include <QString>

namespace qv {

//! The rules every new password must pass.
namespace PasswordRules {

//! The password with its trailing blanks removed (leading blanks stay and count).
QString trimmed(const QString &password);

//! Empty when \a password is accepted, else the one message of the first rule
//! it fails: shorter than 6, all letters (A-Z, a-z), all digits.
QString check(const QString &password);

} // namespace PasswordRules
} // namespace qv
