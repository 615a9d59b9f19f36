#pragma once

#include "settings/aliaslisteditor.h"
#include "session/sessioncontext.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
QT_END_NAMESPACE

namespace qv {

class GradientCaption;
class Registry;

//! "Report Constants": the fiscal quarter starts, titles and year formats.
//! Read-only without Manage Reports.
class TrValuesF : public QDialog
{
    Q_OBJECT
public:
    TrValuesF(SessionContext &session, Registry &registry, QWidget *parent = nullptr);

    reportConstantsT record() const;
    void okClick();
    QDateEdit *quarterStart(int i) const { return m_dates[size_t(i)]; }
    QLineEdit *quarterTitle(int i) const { return m_quarters[size_t(i)]; }
    QLineEdit *halfTitle(int i) const { return m_halves[size_t(i)]; }
    QString captionText() const;

private:
    SessionContext &m_session;
    Registry &m_registry;
    GradientCaption *m_caption;
    std::array<QDateEdit *, 4> m_dates{};
    std::array<QLineEdit *, 4> m_quarters{};
    std::array<QLineEdit *, 2> m_halves{};
    QComboBox *m_fullYear;
    QComboBox *m_splitYear;
    QLineEdit *m_separator;
};

//! "Report Header Values": the nine header texts and the company name.
class ThdrValsF : public QDialog
{
    Q_OBJECT
public:
    ThdrValsF(SessionContext &session, Registry &registry, QWidget *parent = nullptr);

    void okClick();
    QLineEdit *header(int i) const { return m_boxes[size_t(i)]; } //!< 0-8 headers, 9 the company name

private:
    SessionContext &m_session;
    Registry &m_registry;
    std::array<QLineEdit *, 10> m_boxes{};
};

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

//! "Database Alias Management": the alias list with check marks, reordered by
//! dragging, edited from its pop-up menu; OK rewrites the stored list.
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
    QString passwordStatus() const;
    QString statusBar() const;
    const AliasListEditor &editor() const { return m_editor; }

private:
    void fill(int select);
    void showStatus();
    void refuse(const QString &message);

    SessionContext &m_session;
    Registry &m_registry;
    AliasListEditor m_editor;
    TextEntry m_textEntry;
    PasswordEntry m_passwordEntry;
    QListWidget *m_list;
    QLineEdit *m_passwordStatus;
    QLabel *m_statusBar;
    bool m_filling = false;
};

} // namespace qv
