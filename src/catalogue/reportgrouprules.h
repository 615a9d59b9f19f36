#pragma once

#include <QString>

namespace qv {

class StoreSession;
class TableCursor;

//! What the report group window's fields hold.
struct ReportGroupInput
{
    QString name;
    QString description;
    bool disabled = false;
};

//! The rules of the report group window: adds a report group or edits the
//! one the group cursor stands on. Names are looked up exactly through a
//! cursor of the rules' own; the row is written through the group cursor,
//! which then stands on it.
class ReportGroupRules
{
public:
    enum class Mode { Add, Edit };

    static constexpr int nameLimit = 12;        //!< the "Report Group" column
    static constexpr int descriptionLimit = 30; //!< the "Description" column

    static ReportGroupRules forAdd(StoreSession &store, TableCursor &groups);
    //! Edit mode: the group \a groups stands on.
    static ReportGroupRules forEdit(StoreSession &store, TableCursor &groups);

    Mode mode() const { return m_mode; }
    //! "Add Report Group" or "Edit Report Group".
    QString caption() const;
    QString initialName() const { return m_initialName; }
    QString initialDescription() const { return m_initialDescription; }
    bool initialDisabled() const { return m_initialDisabled; }
    //! The name is given once, when the group is added.
    bool nameEnabled() const { return m_mode == Mode::Add; }

    //! Checks \a input (names trimmed; the first failure wins) and writes the
    //! row. Returns an empty text on success, else the message the window
    //! shows after "Error: " (the row is then as it was).
    QString okClick(const ReportGroupInput &input);

private:
    ReportGroupRules(Mode mode, StoreSession &store, TableCursor &groups);
    //! The key of the report group whose "Description" is \a description, or nothing.
    QString groupWithDescription(const QString &description) const;

    Mode m_mode;
    StoreSession &m_store;
    TableCursor &m_groups;
    QString m_initialName;
    QString m_initialDescription;
    bool m_initialDisabled = false;
};

} // namespace qv
