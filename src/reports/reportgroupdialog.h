#pragma once

#include "catalogue/reportgrouprules.h"
#include "rulesdialog.h"

QT_BEGIN_NAMESPACE
class QCheckBox;
class QLineEdit;
QT_END_NAMESPACE

namespace qv {

class Registry;

//! The report group window: adds a report group or edits one by the rules it is given.
class TaddRGrpF : public RulesDialog
{
    Q_OBJECT
public:
    //! The position is remembered as "AddRGroup" below \a baseKey (the user's registry key).
    TaddRGrpF(ReportGroupRules rules, Registry &registry, const QString &baseKey, QWidget *parent = nullptr);
    ~TaddRGrpF() override;

    ReportGroupInput input() const;

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *descriptionEdit() const { return m_description; }
    QCheckBox *disabledBox() const { return m_disabled; }

protected:
    QString write() override { return m_rules.okClick(input()); }

private:
    ReportGroupRules m_rules;
    QLineEdit *m_name;
    QLineEdit *m_description;
    QCheckBox *m_disabled;
};

} // namespace qv
