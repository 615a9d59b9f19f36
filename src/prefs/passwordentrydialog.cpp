/*
 * Takes a password twice for one alias of an AliasListEditor and hands both texts to the editor's
 * setPassword on OK. If the editor returns an empty refusal, the dialog is accepted. Otherwise the
 * refusal appears in the status line with a beep, and the dialog stays open for another try.
 */
#include "passwordentrydialog.h"

#include "platform/helpviewer.h"
#include "platform/promptservice.h"
#include "platform/textboxes.h"
#include "settings/aliaslisteditor.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qv {

TpasswordEntryF::TpasswordEntryF(AliasListEditor &editor, int alias, QWidget *parent)
    : QDialog(parent)
    , m_editor(editor)
    , m_alias(alias)
{
    setObjectName(QStringLiteral("passwordEntryF"));
    setWindowTitle(QStringLiteral("For '%1'").arg(editor.alias(alias).name));
    HelpViewer::setHelpContext(this, 80800);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter password twice"), this));
    for (QLineEdit **edit : {&m_first, &m_second}) {
        *edit = new QLineEdit(this);
        TextBoxes::makePasswordBox(*edit);
        (*edit)->setMaxLength(PasswordScrambler::kMaxBytes);
        layout->addWidget(*edit);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TpasswordEntryF::okClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_status = new QLabel(this);
    m_status->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_status);
}

QString TpasswordEntryF::statusText() const
{
    return m_status->text();
}

void TpasswordEntryF::okClick()
{
    // The editor receives both entries and decides whether to take them.
    const QString refusal = m_editor.setPassword(m_alias, m_first->text(), m_second->text());
    if (refusal.isEmpty()) {
        accept();
        return;
    }
    m_status->setText(refusal);
    PromptService::instance().beep();
}

} // namespace qv
