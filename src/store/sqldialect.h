#pragma once

#include "storelocation.h"
#include "tableschema.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QSqlDriver;
class QSqlError;
QT_END_NAMESPACE

namespace qv {

class StoreError;
class TableLocks;

//! What a failed statement means to the store, beyond the database's own text.
enum class SqlFailure {
    Refused,        //!< the database refused the statement (a constraint, a missing table, ...)
    Busy,           //!< another connection kept the database busy past the wait
    ConnectionLost, //!< the connection to the server is gone: connect again at the next operation
};

//! What differs between the store's two databases: how a connection is made
//! and its tables are locked, the column types of the internal tables, how
//! values are stored, which statements maintenance runs, and what a failure
//! means. A StoreSession owns one, chosen by the location it opens; the
//! statements of the cursors and of the filter language are the same on both.
class SqlDialect
{
public:
    //! Runs one statement on the session's connection and returns the boolean
    //! in its first row (a null counts as true); a failure throws StoreError.
    using BooleanStatement = std::function<bool(const QString &sql)>;

    virtual ~SqlDialect();

    //! The dialect of the databases of \a kind; null for none.
    static std::unique_ptr<SqlDialect> create(StoreLocation::Kind kind);

    //! \a identifier in double quotes with every inner double quote doubled:
    //! standard SQL, taken alike by both databases, keeping the case, the
    //! blanks, '#' and '-' of the program's table and field names.
    static QString quoted(const QString &identifier);
    //! \a text as a literal in single quotes with every inner quote doubled.
    static QString literal(const QString &text);

    // --- Connection ---

    //! Adds the connection \a name for \a location, set up but not yet open.
    //! Throws StoreError(CannotOpen) for a location it cannot use.
    virtual QSqlDatabase addConnection(const QString &name, const StoreLocation &location, int busyWaitMs) const = 0;
    //! The error for a connection to \a location that did not open.
    virtual StoreError openFailure(const QSqlError &error, const StoreLocation &location) const = 0;
    //! Statements run on each new connection before anything else.
    virtual QStringList connectionSetup() const = 0;
    //! The table locks of one connection to \a location; \a run runs the
    //! statements of locks the database server holds.
    virtual std::unique_ptr<TableLocks> tableLocks(const StoreLocation &location, BooleanStatement run) const = 0;
    //! What \a error of a statement on the connection of \a driver means.
    virtual SqlFailure classify(const QSqlError &error, const QSqlDriver *driver) const = 0;
    //! Why nothing could be written, in the user's words ("the disk is full",
    //! "the data folder is read-only"), when \a error says so; else empty.
    virtual QString writeFailureCause(const QSqlError &error) const = 0;

    // --- Tables ---

    //! The column of \a field in CREATE TABLE: its type and the limits of its
    //! kind, so a row written past the cursors is held to them as well. A
    //! counter is the primary key and never gives a number twice.
    virtual QString columnDefinition(const FieldDef &field) const = 0;
    //! The statement that opens the transaction in which the internal tables
    //! are made; with tableCreationLock, of two processes doing it at once one
    //! waits for the other, then finds the tables made.
    virtual QString beginTableCreation() const = 0;
    //! A statement run first in that transaction to hold off other processes;
    //! empty when the transaction's start does so itself.
    virtual QString tableCreationLock() const = 0;
    //! A query whose one boolean tells whether the table \a name exists.
    virtual QString tableExistsQuery(const QString &name) const = 0;

    // --- Maintenance ---

    //! Drops the deleted rows of \a table and gives back their space.
    virtual QString packStatement(const QString &table) const = 0;
    //! Rebuilds the indexes of \a table.
    virtual QString reindexStatement(const QString &table) const = 0;
    //! A statement whose rows each name a fault of the database file, or one
    //! row "ok"; empty when the database has no such check.
    virtual QString integrityCheckStatement() const = 0;

    // --- Values ---

    //! A field's value as the database takes it: a text is never NULL, a time
    //! stamp is the workstation's wall-clock time in the stored form.
    QVariant toDb(FieldType type, const QVariant &value) const;
    //! A value read from the database as the field's kind (a time stamp read
    //! from SQLite stays text until parseTimestamp).
    QVariant fromDb(FieldType type, const QVariant &value) const;
    //! A filter's bound value as the database takes it.
    QVariant bindValue(const QVariant &value) const;
    //! A stored time stamp ("yyyy-MM-ddTHH:mm:ss.zzz") as a local date and time.
    static QDateTime parseTimestamp(const QString &text);
    static QString formatTimestamp(const QDateTime &when);

protected:
    //! A value, not null, of a field that is neither a text nor a time stamp,
    //! as this database stores it.
    virtual QVariant storedValue(FieldType type, const QVariant &value) const = 0;
    //! A Boolean, a date or a time stamp, not null, as read from this database.
    virtual QVariant readValue(FieldType type, const QVariant &value) const = 0;
};

} // namespace qv
