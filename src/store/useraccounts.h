#pragma once

#include <QDate>
#include <QString>

namespace qv {

class Clock;
class TableCursor;

//! The rules for logging on and for passwords over the user and access group
//! tables, shared by the logon window and the command-line tool.
namespace UserAccounts {

enum class Verdict { Accepted, BadCredentials, Suspended, Expired };

struct Check
{
    Verdict verdict = Verdict::BadCredentials;
    int daysLeft = 0;       //!< may be zero or negative
    bool mayChange = true;  //!< the group's minimum days have passed
};

//! Finds the user (exact name) and the user's group, leaving \a users and
//! \a groups on their rows, and judges the attempt: a suspended user or group
//! (a "Suspended" that is not false, empty included) is refused before the
//! password is looked at; an expired password is told apart.
Check check(TableCursor &users, TableCursor &groups, const QString &name, const QString &password, const QDate &today);

//! True when the boolean field's text reads true (its first letter is "T").
bool isTrue(const QString &booleanText);

} // namespace UserAccounts

//! The rules of a password change on a user cursor standing on the user's row.
//! Nothing is written until a new password is accepted.
class PasswordChangeLogic
{
public:
    struct Step
    {
        QString message;       //!< for the status line ("ERROR: ..." for refusals)
        bool ends = false;     //!< the change is over
        bool accepted = false; //!< ...with a new password stored
        bool changedMeanwhile = false; //!< refused: the stored password changed since it was read
    };

    static constexpr int kAttempts = 3;

    PasswordChangeLogic(TableCursor &userRow, Clock &clock);

    Step okClick(const QString &existing, const QString &newPassword, const QString &check);
    bool hasAccepted() const { return m_accepted; }
    int attempts() const { return m_attempts; }

private:
    TableCursor &m_user;
    Clock &m_clock;
    int m_attempts = 0;
    bool m_accepted = false;
};

} // namespace qv
