#pragma once

#include "printengine/model/reportdefinition.h"

#include <QSqlDatabase>
#include <QString>

namespace qv::pe {

//! An open database connection for one report table, closed and removed from
//! Qt's connection list when it goes away. The one place that turns a table's
//! location, logon and session information into a QSqlDatabase.
//!
//! - An SQLite file location opens the file read-only with QSQLITE; a missing
//!   file is an error (it is never created). Logon and session are not used.
//! - A connection location opens its driver (e.g. QPSQL) with the location's
//!   host, port, database and options. The table's logon information, where
//!   not empty, overrides them: server for the host, database, user; the user
//!   is else the session's user, else the location's; the password is the
//!   logon's, else the session's. QPSQL gets "connect_timeout" set to
//!   \a timeoutSeconds unless the options already name one.
//!
//! Every connection has a name of its own, so connections may be open on
//! several threads at once (each used only on the thread that opened it).
//! Queries made on database() must be gone before the connection is.
class TableConnection
{
public:
    explicit TableConnection(const ReportTable &table, int timeoutSeconds = 5);
    ~TableConnection();
    TableConnection(const TableConnection &) = delete;
    TableConnection &operator=(const TableConnection &) = delete;

    bool isOpen() const { return m_open; }
    //! Why opening failed (the driver's text), or why the last check failed.
    QString errorText() const { return m_error; }
    QSqlDatabase database() const { return m_db; }
    QString connectionName() const { return m_name; }

    //! Whether the table's rows can be read: its table exists (in tables(), or
    //! "SELECT * FROM t WHERE 1=0" runs), or its query runs as a sub-select
    //! with "WHERE 1=0". On false errorText() says why.
    bool checkSource();

    //! The SQL that gives the table's rows: its query (without a trailing
    //! ";"), or "SELECT * FROM t" with the name quoted by the driver.
    QString sourceQuery() const;
    //! The same for \a table on \a db.
    static QString sourceQuery(const ReportTable &table, const QSqlDatabase &db);

private:
    ReportTable m_table;
    QString m_name;
    QSqlDatabase m_db;
    bool m_open = false;
    QString m_error;
};

} // namespace qv::pe
