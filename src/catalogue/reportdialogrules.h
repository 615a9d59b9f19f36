#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace qv {

class SessionContext;
class StoreSession;
class TableCursor;

//! One entry of the report dialog's group list: what it shows and the key it stands for.
struct ReportGroupEntry
{
    QString text;
    QString key;

    friend bool operator==(const ReportGroupEntry &, const ReportGroupEntry &) = default;
};

//! What the user typed and chose in the report dialog.
struct ReportDialogInput
{
    QString name;
    QString reportFile;   //!< empty (or "<empty>") when no file was chosen
    int groupIndex = 0;   //!< the selected entry of groups()
    bool disabled = false;
};

//! The rules of the report dialog, without a window: the dialog in its three
//! modes (add a report to a group, edit the current report, save an open
//! report's setup as a new report), its initial fields, its group list and
//! what Ok writes. The window and quorvelctl both go through it.
//!
//! The report cursor is the caller's: in edit mode it stands on the row to
//! edit, in save-as mode on the row of the open report (its description and
//! file time stamp are copied); after a successful okClick() it stands on the
//! row written (a new row's "Validation #" holds its number). Report groups
//! are read and created through a cursor of the rules' own, so the caller's
//! group cursor keeps its filter and position.
class ReportDialogRules
{
public:
    enum class Mode { Add, Edit, SaveAs };

    static constexpr int descriptionLimit = 30;  //!< what the dialog's name field takes
    static constexpr int reportFileLimit = 200;  //!< the "Report File" column
    //! What "Report File" holds for a report without a file.
    static QString noFile() { return QStringLiteral("<empty>"); }
    //! Characters as the store counts them: a surrogate pair is one.
    static qsizetype characterCount(const QString &text);
    //! The first \a limit characters of \a text, never cutting a surrogate pair.
    static QString leftCharacters(const QString &text, qsizetype limit);
    //! The marker in front of a stored setup in "Configuration".
    static QString configMarker() { return QStringLiteral("rCfg00"); }

    //! Add mode: a new report in \a group (a report group key).
    static ReportDialogRules forAdd(const SessionContext &user, StoreSession &store, TableCursor &reports,
                                    const QString &group);
    //! Edit mode: the report \a reports stands on, which belongs to \a group.
    static ReportDialogRules forEdit(const SessionContext &user, StoreSession &store, TableCursor &reports,
                                     const QString &group);
    //! Save-as mode: a new report for \a reportFile whose stored setup is
    //! \a setupText (stored after the marker); \a reports stands on the open report's row.
    static ReportDialogRules forSaveAs(const SessionContext &user, StoreSession &store, TableCursor &reports,
                                       const QString &reportFile, const QString &setupText);

    Mode mode() const { return m_mode; }
    //! "Add Report", or "Edit Report" in edit mode.
    QString caption() const;

    QString initialName() const { return m_initialName; }
    QString initialReportFile() const { return m_initialFile; }
    bool initialDisabled() const { return m_initialDisabled; }
    QList<ReportGroupEntry> groups() const { return m_groups; }
    int initialGroupIndex() const { return 0; }

    bool groupListEnabled() const { return m_groupsEnabled; }
    bool reportFileEnabled() const { return m_fileEnabled; }
    bool disabledBoxEnabled() const { return m_disabledEnabled; }

    //! The group a report is written to for \a input: the selected entry's key
    //! in save-as mode ("PRIVATE" is the user's private group), else the given group.
    QString chosenGroup(const ReportDialogInput &input) const;

    //! Checks \a input and writes the report row. Returns an empty text on
    //! success, else the message the dialog shows after "Error: " (the row is
    //! then as it was).
    QString okClick(const ReportDialogInput &input);

    //! The status line's text for a failure \a message.
    static QString statusText(const QString &message) { return QStringLiteral("Error: ") + message; }

private:
    ReportDialogRules(Mode mode, const SessionContext &user, StoreSession &store, TableCursor &reports);

    //! Makes sure \a group exists; creates the user's private group when it
    //! is missing. Returns a message when it cannot.
    QString ensureGroup(const QString &group);
    QString writeRow(const QString &name, const QString &file, const QString &group, bool disabled);

    Mode m_mode;
    const SessionContext &m_user;
    StoreSession &m_store;
    TableCursor &m_reports;
    QString m_group;
    QString m_setupText;
    QString m_initialName;
    QString m_initialFile;
    bool m_initialDisabled = false;
    QList<ReportGroupEntry> m_groups;
    bool m_groupsEnabled = false;
    bool m_fileEnabled = true;
    bool m_disabledEnabled = true;
    QVariant m_stamp; //!< save-as: the open report's "File Time Stamp"
};

} // namespace qv
