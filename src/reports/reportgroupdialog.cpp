/*
 * Builds the report group dialog on RulesDialog. The rules give the caption, the starting values
 * and whether the name may be edited, and the fields take the rules' character limits. input
 * collects the three fields, and the rules' okClick receives them when the dialog writes.
 */
#include "reportgroupdialog.h"

#include "characterlimit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace qv {

TaddRGrpF::TaddRGrpF(ReportGroupRules rules, Registry &registry, const QString &baseKey, QWidget *parent)
    : RulesDialog(rules.caption(), QStringLiteral("AddRGroup"), 12800, registry, baseKey, parent)
    , m_rules(std::move(rules))
    , m_name(new QLineEdit(this))
    , m_description(new QLineEdit(this))
    , m_disabled(new QCheckBox(QStringLiteral("Disabled"), this))
{
    CharacterLimit::apply(m_name, ReportGroupRules::nameLimit, m_rules.initialName());
    CharacterLimit::apply(m_description, ReportGroupRules::descriptionLimit, m_rules.initialDescription());
    // Only the name's editability comes from the rules; the description and Disabled stay
    // editable.
    m_name->setEnabled(m_rules.nameEnabled());
    m_disabled->setChecked(m_rules.initialDisabled());

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Group Name"), m_name);
    form->addRow(QStringLiteral("Description"), m_description);
    form->addRow(QString(), m_disabled);
    finishLayout(form);
}

TaddRGrpF::~TaddRGrpF() = default;

ReportGroupInput TaddRGrpF::input() const
{
    return {m_name->text(), m_description->text(), m_disabled->isChecked()};
}

} // namespace qv
