#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace qv {

class TableCursor;

//! One entry of the link picker: a row's text and key; an entry without a key
//! (the "<empty>" of an empty table) chooses nothing.
struct LinkPickerEntry
{
    QString text;
    QVariant key; //!< invalid for the "<empty>" entry

    bool hasKey() const { return key.isValid(); }
    friend bool operator==(const LinkPickerEntry &, const LinkPickerEntry &) = default;
};

//! What the "Link with..." picker lists and how it chooses, without a window:
//! the rows of a table the caller has already filtered, each by its
//! "Description" and its key. Choosing an entry moves the table to the row
//! whose key field equals the entry's key exactly; the caller then reads the
//! chosen row from the table's current position.
class LinkPickerList
{
public:
    LinkPickerList(TableCursor &table, QString keyField,
                   QString textField = QStringLiteral("Description"));

    //! Reads the entries through the table's filter (the table is opened when
    //! it is closed). A table without rows gives the single entry "<empty>".
    void load();
    const QList<LinkPickerEntry> &entries() const { return m_entries; }

    //! Chooses entry \a index: true, and isChosen(), when it has a key and the
    //! table now stands on its row. An entry without a key, an index out of
    //! range or a row that is gone chooses nothing.
    bool choose(int index);
    bool isChosen() const { return m_chosen; }

    static QString emptyText() { return QStringLiteral("<empty>"); }

private:
    TableCursor &m_table;
    QString m_keyField;
    QString m_textField;
    QList<LinkPickerEntry> m_entries;
    bool m_chosen = false;
};

} // namespace qv
