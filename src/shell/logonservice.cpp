#include "logonservice.h"

#include "errorreport.h"

#include "platform/clock.h"
#include "platform/promptservice.h"
#include "session/logonaudit.h"
#include "session/sessioncontext.h"
#include "session/sessionheartbeat.h"
#include "store/datamodules.h"
#include "store/filterexpression.h"
#include "store/storeerror.h"
#include "store/useraccounts.h"

#include <QtDebug>

namespace qv {

namespace {
const QString kUserName = QStringLiteral("User Name");
const QString kAccessGroup = QStringLiteral("Access Group");
const QString kValidation = QStringLiteral("Validation #");
const QString kNextUpdateDue = QStringLiteral("Next Update Due");
} // namespace

LogonService::LogonService(TBaseData &data, SessionContext &session, Clock &clock)
    : m_data(data)
    , m_session(session)
    , m_clock(clock)
{}

LogonService::Result LogonService::refuse(LogonVerdicts::Refusal refusal, int limit)
{
    using LogonVerdicts::Refusal;
    PromptService::instance().beep();
    if (refusal == Refusal::BadCredentials) {
        ++m_failed;
        if (m_failed >= 3)
            return {Outcome::Cancelled, QString()};
        if (m_failed > 1) {
            ++m_failed; // the next failure closes the window
            refusal = Refusal::LastTry;
        }
    } else if (refusal == Refusal::Suspended) {
        m_failed = 3;
    }
    return {Outcome::Refused, LogonVerdicts::text(refusal, limit)};
}

LogonService::Result LogonService::attempt(const QString &name, const QString &password)
{
    const Result result = admit(name, password);
    // Every attempt goes to the program log; the password never does.
    if (result.outcome == Outcome::LoggedOn)
        LogonAudit::record(true, name, QStringLiteral("session %1").arg(m_session.sessionNumber));
    else
        LogonAudit::record(false, name, result.outcome == Outcome::Cancelled
                                            ? QStringLiteral("too many failed attempts, the logon window closes")
                                            : result.caption);
    return result;
}

LogonService::Result LogonService::admit(const QString &name, const QString &password)
{
    using LogonVerdicts::Refusal;
    TableCursor &users = m_data.UserTbl;
    TableCursor &groups = m_data.AccessTbl;
    if (!users.isOpen())
        users.open();
    if (!groups.isOpen())
        groups.open();
    users.setFiltered(false);
    groups.setFiltered(false);
    // 1-5: the user and the group, exactly as named; nothing of a suspended one is examined further.
    const UserAccounts::Check check = UserAccounts::check(users, groups, name, password, m_clock.today());
    switch (check.verdict) {
    case UserAccounts::Verdict::BadCredentials: return refuse(Refusal::BadCredentials);
    case UserAccounts::Verdict::Suspended: return refuse(Refusal::Suspended);
    case UserAccounts::Verdict::Expired:
        // 6: an expired password is changed first.
        if (!(m_passwordChange && m_passwordChange(users)))
            return refuse(Refusal::Expired);
        break;
    case UserAccounts::Verdict::Accepted: break;
    }
    int daysLeft = check.daysLeft;
    bool mayChange = check.mayChange;
    if (check.verdict == UserAccounts::Verdict::Expired) {
        // The password was just renewed: its life and the wait for the next change start today.
        const QDate changed = users[QStringLiteral("Password Last Changed")].asDate();
        daysLeft = int(groups[QStringLiteral("Max Password Days")].asInteger() + m_clock.today().daysTo(changed));
        mayChange = SessionContext::mayChange(changed, groups[QStringLiteral("Min Password Days")].asInteger(), m_clock.today());
    }

    // 7-9: admission under the group's limit.
    TableCursor &sessions = m_data.SessTimerTbl;
    try {
        if (!sessions.isOpen())
            sessions.open();
    } catch (const StoreError &e) {
        qWarning().noquote() << "the session table cannot be opened:" << e.message();
        return refuse(Refusal::SessionTable);
    }
    const int limit = groups[QStringLiteral("Max Current Logons")].asInteger();
    sessions.setFilter(filterEquals(kUserName, name));
    sessions.setFiltered(true);
    int count = countLiveSessions(sessions, limit, true);
    if (count >= limit && limit > 0 && m_excessSessions) {
        m_excessSessions(sessions, limit, count);
        count = countLiveSessions(sessions, limit, false);
    }
    if (count >= limit)
        return refuse(Refusal::SessionLimit, limit);

    // 10-11: the session row, then the session context.
    int sessionNumber = 0;
    if (!createSessionRow(sessions, &sessionNumber))
        return refuse(Refusal::SessionTable);
    m_failed = 0;
    complete(name, sessionNumber, daysLeft, mayChange);
    return {Outcome::LoggedOn, QString()};
}

int LogonService::countLiveSessions(TableCursor &sessions, int limit, bool removeDead)
{
    int count = 0;
    const QDateTime now = m_clock.now();
    for (bool row = sessions.findFirst(); row && count < std::max(limit, 1);) {
        const QDateTime due = sessions[kNextUpdateDue].asDateTime();
        if (removeDead && SessionHeartbeat::isDead(due, now)) {
            qInfo().noquote() << "removing dead session" << sessions[kValidation].asInteger() << "of"
                              << sessions[kUserName].asString();
            try {
                sessions.remove();
            } catch (const StoreError &e) {
                if (e.code() != StoreErrorCode::RowDeleted)
                    throw; // another logon removed it first: just as good
            }
            count = 0;
            row = sessions.findFirst();
            continue;
        }
        ++count;
        row = sessions.findNext();
    }
    return count;
}

bool LogonService::createSessionRow(TableCursor &sessions, int *sessionNumber)
{
    sessions.setFilter(QStringLiteral("[User Name] = '' AND [Access Group] = ''"));
    const QDateTime now = m_clock.now();
    const SessionHeartbeat::Schedule next = SessionHeartbeat::schedule(sessions.recordCount(), now);
    m_session.heartbeatCountdown = next.ticks;
    // A free row is reused only when it is stale: a fresh one may belong to a
    // logon on another workstation that has not written its names yet. Other
    // logons may reach the same stale row at the same moment: the row is
    // claimed only while it is still free and stale as read, and a logon that
    // comes second looks again (the row it lost is no longer stale).
    const QStringList claim{kUserName, kAccessGroup, kNextUpdateDue};
    for (;;) {
        bool reuse = false;
        for (bool row = sessions.findFirst(); row; row = sessions.findNext()) {
            const QDateTime due = sessions[kNextUpdateDue].asDateTime();
            reuse = !due.isValid() || SessionHeartbeat::isDead(due, now);
            if (reuse)
                break; // the cursor stays on this row
        }
        if (reuse)
            sessions.edit();
        else
            sessions.insert();
        sessions[kUserName].setString(QString());
        sessions[kAccessGroup].setString(QString());
        sessions[QStringLiteral("Session Start")].setDateTime(now);
        sessions[QStringLiteral("Last Update")].setDateTime(now);
        sessions[kNextUpdateDue].setDateTime(next.due);
        if (sessions.postIfUnchanged(claim))
            break; // a new row is always this logon's
    }
    *sessionNumber = sessions[kValidation].asInteger();
    // The cursor keeps this filter for the whole session: the heartbeat finds the row by it.
    sessions.setFilter(QStringLiteral("[Validation #] = %1").arg(*sessionNumber));
    sessions.refresh();
    return *sessionNumber > 0;
}

void LogonService::complete(const QString &name, int sessionNumber, int daysLeft, bool mayChange)
{
    TableCursor &users = m_data.UserTbl;
    TableCursor &groups = m_data.AccessTbl;
    const auto right = [&](const char *field) { return UserAccounts::isTrue(groups[QString::fromLatin1(field)].asString()); };
    m_session.rights = {right("View Users"), right("Manage Users"), right("Run Reports"), right("Manage Reports")};
    m_session.userName = name;
    m_session.fullName = users[QStringLiteral("Full Name")].asString();
    m_session.accessGroup = users[kAccessGroup].asString();
    m_session.userNumber = users[kValidation].asInteger();
    m_session.passwordDaysLeft = std::max(0, daysLeft);
    m_session.sessionNumber = sessionNumber;
    m_session.mayChangePassword = mayChange;

    users.edit();
    users[QStringLiteral("Not Used")].setInteger(sessionNumber);
    users.post();

    m_session.manageUsersGroups.clear();
    for (bool row = groups.findFirst(); row; row = groups.findNext()) {
        if (right("Manage Users"))
            m_session.manageUsersGroups.add(groups[kAccessGroup].asString());
    }

    // The row becomes this user's; a failure here is reported and the logon still stands.
    TableCursor &sessions = m_data.SessTimerTbl;
    try {
        if (sessions.findFirst()) {
            sessions.edit();
            sessions[kUserName].setString(name);
            sessions[kAccessGroup].setString(m_session.accessGroup);
            sessions.post();
        }
    } catch (const StoreError &e) {
        reportError(e);
    }
    qInfo().noquote() << "logged on:" << name << "session" << sessionNumber;
}

} // namespace qv
