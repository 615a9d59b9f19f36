/*
 * Declares the password entry dialog, which edits one alias, chosen by its row, through a
 * reference to an AliasListEditor that must outlive the dialog.
 */
#pragma once

#include <QDialog>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
QT_END_NAMESPACE

namespace qv {

class AliasListEditor;

//! "Password Entry": a database password typed twice.
class TpasswordEntryF : public QDialog
{
    Q_OBJECT
public:
    TpasswordEntryF(AliasListEditor &editor, int alias, QWidget *parent = nullptr);
    void okClick();
    QLineEdit *first() const { return m_first; }
    QLineEdit *second() const { return m_second; }
    QString statusText() const;

private:
    AliasListEditor &m_editor;
    int m_alias;
    QLineEdit *m_first;
    QLineEdit *m_second;
    QLabel *m_status;
};

} // namespace qv
