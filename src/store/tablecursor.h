#pragma once

#include "filterexpression.h"
#include "tableschema.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <optional>
#include <unordered_map>

namespace qv {

class StoreSession;
class TableCursor;

//! A place in a table to come back to.
struct Bookmark
{
    qint64 rowId = 0;
    bool valid = false;
};

//! One field of the cursor's current row.
class FieldRef
{
public:
    FieldRef(TableCursor &cursor, int index) : m_cursor(cursor), m_index(index) {}

    QString name() const;
    bool isNull() const;
    //! The text form: booleans read "True" or "False", an empty field "".
    QString asString() const;
    qint32 asInteger() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    //! False for an empty field.
    bool asBoolean() const;
    QVariant value() const;

    void setString(const QString &value);
    void setInteger(qint32 value);
    void setDate(const QDate &value);
    void setDateTime(const QDateTime &value);
    void setBoolean(bool value);
    void clear();

private:
    TableCursor &m_cursor;
    int m_index;
};

//! A cursor on one internal table, with its own position and its own filter:
//! two cursors on one table never disturb each other. Every find and locate
//! reads the database afresh, so it sees what other processes posted.
//! Failures throw StoreError.
class TableCursor
{
public:
    enum class State { Inactive, Browse, Edit, Insert };

    TableCursor(StoreSession &session, const TableDef &table);
    ~TableCursor();
    TableCursor(const TableCursor &) = delete;
    TableCursor &operator=(const TableCursor &) = delete;

    const TableDef &table() const { return m_table; }
    State state() const { return m_state; }

    //! Opens the cursor on the first row through the filter. With exclusive set,
    //! fails while another process has the table open.
    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    void setExclusive(bool exclusive);
    bool isExclusive() const { return m_exclusive; }

    //! The filter text; it applies while filtering is on. Throws StoreError for a
    //! filter that does not parse (the previous filter stays).
    void setFilter(const QString &text);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    bool findFirst();
    bool findNext();
    bool findPrior();
    bool findLast();
    //! Delphi-style moves: like the finds, but at the end the cursor keeps its row and eof() is set.
    void first() { findFirst(); }
    void next();
    void prior();
    void last() { findLast(); }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool hasRow() const { return m_hasRow; }
    bool isEmpty();

    // Finds, locate, refresh, insert and bookmarks first post a changed row being
    // edited or inserted (and drop an unchanged one).

    //! Re-reads the current row through the filter; when it is gone, the next row (or the one before) becomes current.
    void refresh();
    //! Moves to the first row (in key order, through the filter) whose field equals \a value exactly.
    bool locate(const QString &field, const QVariant &value);
    //! Rows the filter lets through.
    int recordCount();
    //! Every row the filter (while on) lets through, in cursor order, read in one
    //! query with only the named fields: each row holds their values in the order
    //! named, typed as FieldRef::value() gives them. The cursor keeps its row and
    //! a row being edited stays as it is. Throws StoreError for an unknown field.
    QVector<QVariantList> readRows(const QStringList &fields);

    void insert();
    void append() { insert(); }
    void edit();
    //! Writes the row. After inserting, the counter field holds the assigned number.
    void post();
    //! Writes the row being edited only while the stored values of \a fields
    //! are still those it was read with, checked and written in one statement:
    //! of two users changing such a row at once, exactly one succeeds. False
    //! when another user changed one of those fields or deleted the row
    //! meanwhile: the changes are dropped and the row is read again as stored
    //! (as refresh() does). A row being inserted is posted as post() does.
    bool postIfUnchanged(const QStringList &fields);
    void cancel();
    //! Deletes the current row; the next row becomes current.
    void remove();

    FieldRef field(const QString &name);
    FieldRef operator[](const QString &name) { return field(name); }
    //! The whole text of a memo field.
    QString memo(const QString &name);

    Bookmark bookmark() const;
    //! Returns to a bookmarked row; false when it is gone or filtered out.
    bool gotoBookmark(const Bookmark &bookmark);
    void freeBookmark(Bookmark &bookmark) { bookmark = Bookmark(); }

private:
    friend class FieldRef;
    enum class Move { First, Last, Next, Prior };

    void requireOpen() const;
    void requireRow() const;
    void requireEditing() const;
    void checkBrowseMode();
    void dropChanges();
    bool move(Move how);
    bool write(const QStringList *unchangedFields);
    bool fetchInto(QSqlQuery &query, bool finish = true);
    QString whereClause() const;
    QVariantList whereValues() const;
    QSqlQuery &prepared(const QString &sql);
    QString selectList() const;
    QVariant orderValue() const;
    void setFieldValue(int index, const QVariant &value);
    const QVariant &fieldValue(int index) const;
    QVariant typedValue(int index) const;

    StoreSession &m_session;
    const TableDef &m_table;
    State m_state = State::Inactive;
    bool m_exclusive = false;
    bool m_lockedExclusive = false;
    QString m_filterText;
    FilterExpression m_filterExpr;
    bool m_filtered = false;
    bool m_hasRow = false;
    bool m_eof = true;
    bool m_bof = true;
    qint64 m_rowId = 0;
    QVector<QVariant> m_values;
    QVector<bool> m_modified;
    bool m_savedHasRow = false;
    qint64 m_savedRowId = 0;
    QVector<QVariant> m_savedValues;
    int m_orderIndex = -1;  //!< field index of the order field, -1 when it is the hidden row id
    int m_rowIdIndex = -1;  //!< field index of the row id, -1 when hidden
    quint64 m_generation = 0;
    quint64 m_lockEpoch = 0;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_queries; //!< prepared once, run many times
};

} // namespace qv
