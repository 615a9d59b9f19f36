#include "passwordrules.h"

#include <algorithm>

namespace qv::PasswordRules {

QString trimmed(const QString &password)
{
    qsizetype end = password.size();
    while (end > 0 && password.at(end - 1) == QLatin1Char(' '))
        --end;
    return password.left(end);
}

QString check(const QString &password)
{
    const QString p = trimmed(password);
    if (p.size() < 6)
        return QStringLiteral("password length must be 6 or more");
    // Only the letters A-Z and a-z and the digits 0-9 count here: any other
    // character, accented letters included, makes a password mixed.
    const auto isLetter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (std::all_of(p.begin(), p.end(), isLetter))
        return QStringLiteral("password cannot be all letters");
    if (std::all_of(p.begin(), p.end(), isDigit))
        return QStringLiteral("password cannot be all numbers");
    return QString();
}

QString checkLength(const QString &password)
{
    if (trimmed(password).size() <= kMaxLength)
        return QString();
    return QStringLiteral("a password has at most %1 characters (the password windows take no more)").arg(kMaxLength);
}

} // namespace qv::PasswordRules
