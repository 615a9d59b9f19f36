/*
 * Checks a logon against the user and access-group tables and drives the OK button of the password
 * change. check() moves both cursors with locate, so they end on the user's row and group row, and
 * it reads suspension, password age and the stored encoded password from those rows.
 * PasswordChangeLogic keeps a cursor on the user's row as read at logon and counts wrong attempts
 * across clicks; once it has accepted, later clicks only report that.
 */
#include "useraccounts.h"

#include "passwordencoder.h"
#include "passwordrules.h"
#include "tablecursor.h"

#include "platform/clock.h"

namespace qv {

namespace UserAccounts {

bool isTrue(const QString &booleanText)
{
    // Only a leading 'T' counts, so "True" is true while "False" and an empty field are false.
    return booleanText.startsWith(QLatin1Char('T'));
}

Check check(TableCursor &users, TableCursor &groups, const QString &name, const QString &password, const QDate &today)
{
    Check result;
    // An empty Suspended field reads as "" and so counts as suspended; only text starting with 'F'
    // lets the logon go on.
    const auto notFalse = [](const QString &text) { return !text.startsWith(QLatin1Char('F')); };
    // An unknown user gets the result as first built.
    if (!users.locate(QStringLiteral("User Name"), name))
        return result;
    if (notFalse(users[QStringLiteral("Suspended")].asString())) {
        result.verdict = Verdict::Suspended;
        return result;
    }
    if (!groups.locate(QStringLiteral("Access Group"), users[QStringLiteral("Access Group")].asString()))
        return result;
    const QDate lastChanged = users[QStringLiteral("Password Last Changed")].asDate();
    // Example: Max Password Days 30, changed 10 days ago: daysTo gives -10, so 20 days are left;
    // with no recorded change date, daysLeft is 0.
    result.daysLeft = lastChanged.isValid()
                          ? int(groups[QStringLiteral("Max Password Days")].asInteger() + today.daysTo(lastChanged))
                          : 0;
    // Without a change date the user may always change; otherwise at least Min Password Days must
    // have passed since the last change.
    result.mayChange = !lastChanged.isValid() || lastChanged.daysTo(today) >= groups[QStringLiteral("Min Password Days")].asInteger();
    if (notFalse(groups[QStringLiteral("Suspended")].asString())) {
        result.verdict = Verdict::Suspended;
        return result;
    }
    // The typed password is compared in encoded form with the stored text, and only after both
    // suspension checks.
    if (PasswordEncoder::encode(password) != users[QStringLiteral("Password")].asString())
        return result;
    // daysLeft of 0 or less, as with a missing change date, gives Expired even for the right
    // password.
    result.verdict = result.daysLeft < 1 ? Verdict::Expired : Verdict::Accepted;
    return result;
}

} // namespace UserAccounts

PasswordChangeLogic::PasswordChangeLogic(TableCursor &userRow, Clock &clock)
    : m_user(userRow)
    , m_clock(clock)
{}

PasswordChangeLogic::Step PasswordChangeLogic::okClick(const QString &typedExisting, const QString &typedNew,
                                                       const QString &typedCheck)
{
    // Trailing blanks are not part of a password: every comparison below sees them removed.
    const QString existing = PasswordRules::trimmed(typedExisting);
    const QString newPassword = PasswordRules::trimmed(typedNew);
    const QString check = PasswordRules::trimmed(typedCheck);
    // After acceptance every click returns the same step without checking anything again.
    if (m_accepted)
        return {QString(), true, true};
    // The click after the last refused attempt ends without changes, and m_attempts moves past
    // kAttempts.
    if (m_attempts == kAttempts) {
        m_attempts = kAttempts + 1;
        return {QString(), true, false};
    }
    const auto error = [](const QString &message) { return Step{QStringLiteral("ERROR: ") + message, false, false}; };
    // Only a wrong existing password uses up an attempt; the refusals below do not.
    if (PasswordEncoder::encode(existing) != m_user[QStringLiteral("Password")].asString()) {
        ++m_attempts;
        if (m_attempts < kAttempts)
            return error(QStringLiteral("password wrong (attempt %1 of %2)").arg(m_attempts).arg(kAttempts));
        return error(QStringLiteral("too many attempts - press 'Ok' to exit with NO changes"));
    }
    if (newPassword != check)
        return error(QStringLiteral("password and check are different"));
    if (newPassword == existing)
        return error(QStringLiteral("old/new passwords must be different"));
    const QString refusal = PasswordRules::check(newPassword);
    if (!refusal.isEmpty())
        return error(refusal);
    // Written only over the password the existing one was checked against (the
    // row as read at logon): an administrator's reset in the meantime must not
    // be undone. Only this field counts; a logon elsewhere writes other fields.
    m_user.edit();
    m_user[QStringLiteral("Password")].setString(PasswordEncoder::encode(newPassword));
    m_user[QStringLiteral("Password Last Changed")].setDate(m_clock.today());
    // When the post is refused, nothing is written and the row is re-read; changedMeanwhile tells
    // the caller why.
    if (!m_user.postIfUnchanged({QStringLiteral("Password")})) {
        Step stale = error(QStringLiteral("the password was changed meanwhile"));
        stale.changedMeanwhile = true;
        return stale;
    }
    // Acceptance is set only here, so a stale or refused try can be made again.
    m_accepted = true;
    return {QStringLiteral("New password accepted - press 'Ok' to continue"), false, false};
}

} // namespace qv
