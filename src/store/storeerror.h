#pragma once

#include <QString>
#include <QStringList>

#include <exception>

namespace qv {

//! The numeric codes of store errors.
enum class StoreErrorCode : int {
    Unknown = 1,
    NotConfigured = 100,     //!< the alias has no location
    ConfigWrite = 101,       //!< the store configuration could not be written
    CannotOpen = 200,        //!< the database cannot be opened or reached
    ConnectionLost = 201,    //!< the connection broke; the next operation reconnects
    Busy = 202,              //!< the database stayed busy past the wait
    SchemaMissing = 210,     //!< the location holds no Quorvel tables
    SchemaTooNew = 211,      //!< made by a newer release
    TableMissing = 212,
    TableInUse = 300,        //!< another process holds the table and exclusive use was asked
    TableExclusive = 301,    //!< another process uses the table exclusively
    NotOpen = 400,           //!< the cursor is closed
    NoCurrentRow = 401,
    NotEditing = 402,
    RowDeleted = 403,        //!< the row was deleted by another process
    UnknownField = 404,
    WrongType = 405,         //!< a value of the wrong kind for the field
    TooLong = 406,           //!< text longer than its field
    ReadOnlyField = 407,     //!< the counter is assigned by the store
    FilterSyntax = 500,      //!< a filter expression that does not parse
    Sql = 600,               //!< the database refused a statement
};

//! A failing store operation: a code, a message and up to three context lines.
class StoreError : public std::exception
{
public:
    StoreError(StoreErrorCode code, QString message, QStringList context = {});

    StoreErrorCode code() const { return m_code; }
    int number() const { return int(m_code); }
    QString message() const { return m_message; }
    //! At most three non-empty lines saying where the error happened.
    QStringList context() const { return m_context; }
    //! "ERROR code 'message'" followed by each context line on its own line,
    //! indented by four blanks, as the store error box shows it.
    QString boxText() const;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    StoreErrorCode m_code;
    QString m_message;
    QStringList m_context;
    QByteArray m_what;
};

} // namespace qv
