#pragma once

#include <QDialog>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

namespace qv {

class Clock;
class TableCursor;

//! The rules of the password change window, on a user cursor standing on the
//! user's row. Nothing is written until a new password is accepted.
class PasswordChangeLogic
{
public:
    struct Step
    {
        QString message;      //!< for the status line ("ERROR: ..." for refusals)
        bool ends = false;    //!< the window closes
        bool accepted = false;//!< ...with OK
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

//! "Change Password": the existing password and the new one twice.
class TPasswordChange : public QDialog
{
    Q_OBJECT
public:
    TPasswordChange(TableCursor &userRow, Clock &clock, QWidget *parent = nullptr);

    void okClick();
    //! Once a new password is stored the window ends with OK however it is closed.
    void reject() override;
    QLineEdit *existingEdit() const { return m_existing; }
    QLineEdit *newEdit() const { return m_new; }
    QLineEdit *checkEdit() const { return m_check; }
    QLabel *statusLine() const { return m_status; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    PasswordChangeLogic m_logic;
    QLineEdit *m_existing;
    QLineEdit *m_new;
    QLineEdit *m_check;
    QLabel *m_status;
    QPushButton *m_cancel;
};

} // namespace qv
