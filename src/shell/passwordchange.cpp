#include "passwordchange.h"

#include "platform/clock.h"
#include "platform/helpviewer.h"
#include "platform/promptservice.h"
#include "store/passwordencoder.h"
#include "store/passwordrules.h"
#include "store/tablecursor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

PasswordChangeLogic::PasswordChangeLogic(TableCursor &userRow, Clock &clock)
    : m_user(userRow)
    , m_clock(clock)
{}

PasswordChangeLogic::Step PasswordChangeLogic::okClick(const QString &existing, const QString &newPassword,
                                                       const QString &check)
{
    if (m_accepted)
        return {QString(), true, true};
    if (m_attempts == kAttempts) {
        m_attempts = kAttempts + 1;
        return {QString(), true, false};
    }
    const auto error = [](const QString &message) { return Step{QStringLiteral("ERROR: ") + message, false, false}; };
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
    m_user.edit();
    m_user[QStringLiteral("Password")].setString(PasswordEncoder::encode(newPassword));
    m_user[QStringLiteral("Password Last Changed")].setDate(m_clock.today());
    m_user.post();
    m_accepted = true;
    return {QStringLiteral("New password accepted - press 'Ok' to continue"), false, false};
}

TPasswordChange::TPasswordChange(TableCursor &userRow, Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_logic(userRow, clock)
{
    setObjectName(QStringLiteral("PasswordChange"));
    setWindowTitle(QStringLiteral("Change Password"));
    HelpViewer::setHelpContext(this, 80800);
    const auto masked = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(12);
        return edit;
    };
    m_existing = masked("existingPassword");
    m_new = masked("newPassword");
    m_check = masked("checkPassword");
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Existing Password"), m_existing);
    auto *twice = new QVBoxLayout;
    twice->addWidget(m_new);
    twice->addWidget(m_check);
    form->addRow(QStringLiteral("New Password (twice)"), twice);
    m_status = new QLabel(QStringLiteral("Please enter both your existing password and your new one"), this);
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setFrameShape(QFrame::StyledPanel);
    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, &TPasswordChange::okClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
}

void TPasswordChange::okClick()
{
    const PasswordChangeLogic::Step step = m_logic.okClick(m_existing->text(), m_new->text(), m_check->text());
    if (step.ends) {
        step.accepted ? accept() : reject();
        return;
    }
    PromptService::instance().beep();
    m_status->setText(step.message);
    if (m_logic.hasAccepted())
        m_cancel->setEnabled(false);
}

} // namespace qv

namespace qv {

void TPasswordChange::reject()
{
    if (m_logic.hasAccepted())
        accept();
    else
        QDialog::reject();
}

} // namespace qv
