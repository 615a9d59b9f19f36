#include "reportgroupdialog.h"

#include "characterlimit.h"

#include "platform/formplacement.h"
#include "platform/helpviewer.h"
#include "platform/promptservice.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

TaddRGrpF::TaddRGrpF(ReportGroupRules rules, Registry &registry, const QString &baseKey, QWidget *parent)
    : QDialog(parent)
    , m_rules(std::move(rules))
    , m_placement(std::make_unique<FormPlacement>(registry, QStringLiteral("AddRGroup"), baseKey))
    , m_name(new QLineEdit(this))
    , m_description(new QLineEdit(this))
    , m_disabled(new QCheckBox(QStringLiteral("Disabled"), this))
    , m_status(new QLabel(this))
    , m_ok(new QPushButton(QStringLiteral("Ok"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(m_rules.caption());
    setObjectName(QStringLiteral("AddRGroup"));
    HelpViewer::setHelpContext(this, 12800);

    CharacterLimit::apply(m_name, ReportGroupRules::nameLimit, m_rules.initialName());
    CharacterLimit::apply(m_description, ReportGroupRules::descriptionLimit, m_rules.initialDescription());
    m_name->setEnabled(m_rules.nameEnabled());
    m_disabled->setChecked(m_rules.initialDisabled());

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Group Name"), m_name);
    form->addRow(QStringLiteral("Description"), m_description);
    form->addRow(QString(), m_disabled);

    auto *buttons = new QDialogButtonBox(this);
    m_ok->setDefault(true);
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    m_status->setObjectName(QStringLiteral("status"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->addWidget(m_status);

    connect(m_ok, &QPushButton::clicked, this, &TaddRGrpF::okClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_placement->restore(*this);
}

TaddRGrpF::~TaddRGrpF() = default;

ReportGroupInput TaddRGrpF::input() const
{
    return {m_name->text(), m_description->text(), m_disabled->isChecked()};
}

void TaddRGrpF::okClick()
{
    const QString message = m_rules.okClick(input());
    if (message.isEmpty()) {
        m_status->clear();
        accept();
        return;
    }
    m_status->setText(ReportDialogRules::statusText(message));
    PromptService::instance().beep();
}

void TaddRGrpF::done(int result)
{
    m_placement->save(*this);
    QDialog::done(result);
}

} // namespace qv
