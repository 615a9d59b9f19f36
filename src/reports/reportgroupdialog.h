#pragma once

#include "catalogue/reportgrouprules.h"

#include <QDialog>

#include <memory>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

namespace qv {

class FormPlacement;
class Registry;

//! The report group window: adds a report group or edits one by the rules it
//! is given. Ok writes the row and closes with Accepted; a refusal shows
//! "Error: " and the reason in the status line, beeps and keeps it open.
class TaddRGrpF : public QDialog
{
    Q_OBJECT
public:
    //! The position is remembered as "AddRGroup" below \a baseKey (the user's registry key).
    TaddRGrpF(ReportGroupRules rules, Registry &registry, const QString &baseKey, QWidget *parent = nullptr);
    ~TaddRGrpF() override;

    ReportGroupInput input() const;
    //! Ok: writes the row when the rules accept the fields.
    void okClick();

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *descriptionEdit() const { return m_description; }
    QCheckBox *disabledBox() const { return m_disabled; }
    QLabel *statusLine() const { return m_status; }
    QPushButton *okButton() const { return m_ok; }

protected:
    void done(int result) override;

private:
    ReportGroupRules m_rules;
    std::unique_ptr<FormPlacement> m_placement;
    QLineEdit *m_name;
    QLineEdit *m_description;
    QCheckBox *m_disabled;
    QLabel *m_status;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

} // namespace qv
