/*
 * Runs the Change Password dialog. Three masked boxes take the existing password and the new one
 * twice, and each Ok hands all three to a PasswordChangeLogic built on the user's table row and
 * the clock. The logic answers with a step that either ends the dialog, as accepted or rejected,
 * or carries a message for the status line. Once the logic reports an accepted password, Cancel is
 * disabled and reject turns into accept. When the dialog is shown, it queues a prompt-script fill
 * that can type the values and press Ok.
 */
#include "passwordchange.h"

#include "errorreport.h"
#include "store/passwordrules.h"
#include "store/storeerror.h"

#include "platform/clock.h"
#include "platform/gradientcaption.h"
#include "platform/helpviewer.h"
#include "platform/promptservice.h"
#include "platform/textboxes.h"
#include "store/tablecursor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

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
        TextBoxes::makePasswordBox(edit);
        // Text longer than the rules allow is cut off at the box, whether it is typed or set by a
        // script.
        edit->setMaxLength(PasswordRules::kMaxLength);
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
    layout->addWidget(new GradientCaption(windowTitle(), this));
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
}

void TPasswordChange::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A zero timer runs the fill from the event loop once the show has finished, not inside
    // showEvent.
    QTimer::singleShot(0, this, &TPasswordChange::fillFromScript);
}

void TPasswordChange::fillFromScript()
{
    // A prompt script may type the three passwords, one "Ok" per use (a test aid).
    const std::optional<QStringList> values = PromptService::instance().fill(windowTitle());
    // Nothing is typed when no script answers this title, or when the dialog has closed before the
    // queued call ran.
    if (!values || !isVisible())
        return;
    // value() gives an empty string for a missing index, so a script with only two entries leaves
    // the check box empty.
    m_existing->setText(values->value(0));
    m_new->setText(values->value(1));
    m_check->setText(values->value(2));
    okClick();
    // The fill is queued again while the window stays open, so after a refusal a script can supply
    // the next set of values.
    if (isVisible())
        QTimer::singleShot(0, this, &TPasswordChange::fillFromScript);
}

void TPasswordChange::okClick()
{
    PasswordChangeLogic::Step step;
    try {
        step = m_logic.okClick(m_existing->text(), m_new->text(), m_check->text());
    } catch (const StoreError &e) {
        reportError(e); // nothing was stored; the window stays open
        return;
    }
    if (step.ends) {
        step.accepted ? accept() : reject();
        return;
    }
    // A step that does not end leaves the typed values in place and shows the reason in the status
    // line.
    PromptService::instance().beep();
    m_status->setText(step.message);
    if (m_logic.hasAccepted())
        m_cancel->setEnabled(false);
}

} // namespace qv

namespace qv {

void TPasswordChange::reject()
{
    // Escape, the close box and Cancel all come here; after an accepted change they end the dialog
    // with Accepted too.
    if (m_logic.hasAccepted())
        accept();
    else
        QDialog::reject();
}

} // namespace qv
