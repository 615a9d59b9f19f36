#pragma once

#include "catalogue/reportdialogrules.h"

#include <QDialog>

#include <memory>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
QT_END_NAMESPACE

namespace qv {

class FormPlacement;
class Registry;

//! The report dialog: adds a report to a group, edits one, or saves an open
//! report's setup as a new report, by the rules it is given. Ok writes the
//! row and closes with Accepted; a refusal shows "Error: " and the reason in
//! the status line, beeps and keeps the dialog open.
class TaddReportF : public QDialog
{
    Q_OBJECT
public:
    //! The position is remembered as "AddReport" below \a baseKey (the user's registry key).
    TaddReportF(ReportDialogRules rules, Registry &registry, const QString &baseKey, QWidget *parent = nullptr);
    ~TaddReportF() override;

    const ReportDialogRules &rules() const { return m_rules; }
    //! What the fields hold now.
    ReportDialogInput input() const;

    //! Ok: writes the row when the rules accept the fields.
    void okClick();
    //! The file chooser of "Report File Name".
    void chooseFile();

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *fileEdit() const { return m_file; }
    QToolButton *browseButton() const { return m_browse; }
    QComboBox *groupBox() const { return m_group; }
    QCheckBox *disabledBox() const { return m_disabled; }
    QLabel *statusLine() const { return m_status; }
    QPushButton *okButton() const { return m_ok; }

protected:
    void done(int result) override;

private:
    ReportDialogRules m_rules;
    std::unique_ptr<FormPlacement> m_placement;
    QLineEdit *m_name;
    QLineEdit *m_file;
    QToolButton *m_browse;
    QComboBox *m_group;
    QCheckBox *m_disabled;
    QLabel *m_status;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

} // namespace qv
