#pragma once

#include "settings/aliaslisteditor.h"

#include <QDialog>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QListWidget;
QT_END_NAMESPACE

namespace qv {

class Registry;
class SessionContext;
class TpasswordEntryF;

//! "Database Alias Management": the alias list with check marks, reordered by
//! dragging, edited from its pop-up menu (right click, Shift+F10 or the Menu
//! key); OK rewrites the stored list.
class TdbPwordF : public QDialog
{
    Q_OBJECT
public:
    //! Asks for a text (the item name); nothing when cancelled.
    using TextEntry = std::function<std::optional<QString>(const QString &caption, const QString &initial)>;
    //! Runs the password dialog; replaceable in tests.
    using PasswordEntry = std::function<void(TpasswordEntryF &dialog)>;

    TdbPwordF(SessionContext &session, Registry &registry, QWidget *parent = nullptr);

    void setTextEntry(TextEntry entry) { m_textEntry = std::move(entry); }
    void setPasswordEntry(PasswordEntry entry) { m_passwordEntry = std::move(entry); }

    void addClick();
    void renameClick();
    void deleteClick();
    void passwordClick();
    void okClick();
    void setChecked(int row, bool checked);
    void moveAlias(int from, int to);

    QListWidget *list() const { return m_list; }
    //! The line shown in the list while it has no alias.
    QLabel *emptyHint() const { return m_emptyHint; }
    QString passwordStatus() const;
    QString statusBar() const;
    const AliasListEditor &editor() const { return m_editor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void popUpMenu(const QPoint &globalPos);
    void fill(int select);
    void showStatus();
    void refuse(const QString &message);

    SessionContext &m_session;
    Registry &m_registry;
    AliasListEditor m_editor;
    TextEntry m_textEntry;
    PasswordEntry m_passwordEntry;
    QListWidget *m_list;
    QLabel *m_emptyHint;
    QLineEdit *m_passwordStatus;
    QLabel *m_statusBar;
    bool m_filling = false;
    bool m_menuShown = false;
};

} // namespace qv
