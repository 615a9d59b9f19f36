#pragma once

#include "store/useraccounts.h"

#include <QDialog>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

namespace qv {

class Clock;
class TableCursor;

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillFromScript();

    PasswordChangeLogic m_logic;
    QLineEdit *m_existing;
    QLineEdit *m_new;
    QLineEdit *m_check;
    QLabel *m_status;
    QPushButton *m_cancel;
};

} // namespace qv
