#pragma once

#include "catalogue/reportdialogrules.h"
#include "rulesdialog.h"

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;
QT_END_NAMESPACE

namespace qv {

class Registry;

//! The report dialog: adds a report to a group, edits one, or saves an open
//! report's setup as a new report, by the rules it is given.
class TaddReportF : public RulesDialog
{
    Q_OBJECT
public:
    //! The position is remembered as "AddReport" below \a baseKey (the user's registry key).
    TaddReportF(ReportDialogRules rules, Registry &registry, const QString &baseKey, QWidget *parent = nullptr);
    ~TaddReportF() override;

    const ReportDialogRules &rules() const { return m_rules; }
    //! What the fields hold now.
    ReportDialogInput input() const;

    //! The file chooser of "Report File Name".
    void chooseFile();

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *fileEdit() const { return m_file; }
    QToolButton *browseButton() const { return m_browse; }
    QComboBox *groupBox() const { return m_group; }
    QCheckBox *disabledBox() const { return m_disabled; }

protected:
    QString write() override { return m_rules.okClick(input()); }

private:
    ReportDialogRules m_rules;
    QLineEdit *m_name;
    QLineEdit *m_file;
    QToolButton *m_browse;
    QComboBox *m_group;
    QCheckBox *m_disabled;
};

} // namespace qv
