/*
 * Provides the shared shell of a dialog whose fields are checked and written on Ok. The
 * constructor makes the placement store, the status label and the Ok and Cancel buttons. A
 * subclass then passes its field layout to finishLayout, which stacks fields, buttons and status
 * and restores the saved position. Ok runs the subclass's write(): an empty result accepts, and
 * any other text goes to the status line with a beep. Every close passes through done, which saves
 * the position.
 */
#include "rulesdialog.h"

#include "catalogue/reportdialogrules.h"
#include "platform/formplacement.h"
#include "platform/helpviewer.h"
#include "platform/promptservice.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

RulesDialog::RulesDialog(const QString &caption, const QString &name, int helpContext, Registry &registry,
                         const QString &baseKey, QWidget *parent)
    : QDialog(parent)
    , m_placement(std::make_unique<FormPlacement>(registry, name, baseKey))
    , m_status(new QLabel(this))
    , m_ok(new QPushButton(QStringLiteral("Ok"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(caption);
    setObjectName(name);
    HelpViewer::setHelpContext(this, helpContext);
    m_status->setObjectName(QStringLiteral("status"));
    // Ok goes through okClick rather than accept, so write() can refuse and keep the window open;
    // Cancel rejects at once.
    connect(m_ok, &QPushButton::clicked, this, &RulesDialog::okClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

RulesDialog::~RulesDialog() = default;

void RulesDialog::finishLayout(QLayout *fields)
{
    auto *buttons = new QDialogButtonBox(this);
    m_ok->setDefault(true);
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    layout->addWidget(m_status);
    m_placement->restore(*this);
}

void RulesDialog::okClick()
{
    const QString message = write();
    if (message.isEmpty()) {
        m_status->clear();
        accept();
        return;
    }
    m_status->setText(ReportDialogRules::statusText(message));
    PromptService::instance().beep();
}

void RulesDialog::done(int result)
{
    // Saving here covers accept, reject and closing the window alike, since QDialog ends all of
    // them in done.
    m_placement->save(*this);
    QDialog::done(result);
}

} // namespace qv
