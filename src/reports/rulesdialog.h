#pragma once

#include <QDialog>

#include <memory>

QT_BEGIN_NAMESPACE
class QLabel;
class QLayout;
class QPushButton;
QT_END_NAMESPACE

namespace qv {

class FormPlacement;
class Registry;

//! A small window whose fields a set of rules checks and writes: Ok and
//! Cancel below the fields, a status line, a remembered position. Ok writes
//! through the rules and closes with Accepted; a refusal shows "Error: " and
//! the reason in the status line, beeps and keeps the window open.
class RulesDialog : public QDialog
{
    Q_OBJECT
public:
    ~RulesDialog() override;

    //! Ok: writes when the rules accept the fields.
    void okClick();

    QLabel *statusLine() const { return m_status; }
    QPushButton *okButton() const { return m_ok; }

protected:
    //! The position is remembered as \a name below \a baseKey (the user's registry key).
    RulesDialog(const QString &caption, const QString &name, int helpContext, Registry &registry,
                const QString &baseKey, QWidget *parent);
    //! Puts \a fields above the buttons and the status line, then restores the position.
    void finishLayout(QLayout *fields);
    //! Checks and writes the fields; an empty text when written, else the reason.
    virtual QString write() = 0;
    void done(int result) override;

private:
    std::unique_ptr<FormPlacement> m_placement;
    QLabel *m_status;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

} // namespace qv
