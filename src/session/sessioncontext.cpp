/*
 * Implements the manage-users group list as an ordered set of exact names, and the session's
 * password-age rules, private group naming and user registry key.
 */
#include "sessioncontext.h"

#include <algorithm>

namespace qv {

void ManageUsersGroupList::add(const QString &name)
{
    if (!contains(name))
        m_names.append(name);
}

void ManageUsersGroupList::remove(const QString &name)
{
    m_names.removeAll(name);
}

bool ManageUsersGroupList::contains(const QString &name) const
{
    return m_names.contains(name, Qt::CaseSensitive);
}

void ManageUsersGroupList::clear()
{
    m_names.clear();
}

int SessionContext::daysLeft(const QDate &lastChanged, int maxPasswordDays, const QDate &today)
{
    if (!lastChanged.isValid() || !today.isValid())
        return 0;
    // today.daysTo(lastChanged) is negative for a past change; e.g. 90 maximum days with a change
    // 30 days ago gives 60.
    return int(std::max<qint64>(0, maxPasswordDays + today.daysTo(lastChanged)));
}

bool SessionContext::mayChange(const QDate &lastChanged, int minPasswordDays, const QDate &today)
{
    // An unknown date does not block a change.
    if (!lastChanged.isValid() || !today.isValid())
        return true;
    return lastChanged.daysTo(today) >= minPasswordDays;
}

QString SessionContext::privateGroupName() const
{
    return QStringLiteral("prv") + QString::number(userNumber);
}

QString SessionContext::privateGroupPrefix() const
{
    return privateGroupName().left(5);
}

bool SessionContext::isPrivateGroup(const QString &reportGroup) const
{
    // Example: user 7 gives "prv7", which is under five characters, so only a group named exactly
    // "prv7" counts as private.
    return reportGroup.left(5) == privateGroupPrefix();
}

QString SessionContext::userKey() const
{
    return baseKey() + QStringLiteral("\\U") + QString::number(userNumber);
}

} // namespace qv
