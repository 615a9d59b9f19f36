#pragma once

#include "storelocation.h"
#include "tableschema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>

namespace qv {

class SqlDialect;
class TableLocks;

//! What a check of an internal database found.
struct StoreCheck
{
    int schemaVersion = 0;
    QStringList problems; //!< empty when every table is there and intact
    bool ok() const { return problems.isEmpty(); }
};

//! The store session of one process (`ownSession`): the connection to the
//! internal database, the table locks of this process, and the maintenance
//! operations. Cursors run their statements through it. What differs between
//! SQLite and PostgreSQL comes from the dialect chosen when it opens.
class StoreSession
{
public:
    //! Asked with the table name each time a table is opened; returns the
    //! table password. The embedded and the server store need none, so the
    //! answer is only passed on.
    using PasswordCallback = std::function<QString(const QString &table)>;

    StoreSession();
    ~StoreSession();
    StoreSession(const StoreSession &) = delete;
    StoreSession &operator=(const StoreSession &) = delete;

    void setPrivateDir(const QString &dir) { m_privateDir = dir; }
    QString privateDir() const { return m_privateDir; }
    void setNetDir(const QString &dir) { m_netDir = dir; }
    QString netDir() const { return m_netDir; }
    void setPasswordCallback(PasswordCallback callback) { m_passwordCallback = std::move(callback); }
    //! How long a busy SQLite database is waited for before it is an error (set before open).
    void setBusyWait(int ms) { m_busyWaitMs = ms; }
    //! Asks the password callback for \a table (when there is one).
    QString tablePassword(const QString &table) const;

    //! Connects to \a location; makes the tables when it holds none yet. Throws StoreError.
    void open(const StoreLocation &location);
    //! Connects to the location of the alias "Quorvel Internal Data".
    void openInternal();
    //! Connects to \a location as it is: no tables are made and the schema
    //! is not looked at (for making a location and for checking one).
    void openAsIs(const StoreLocation &location);
    void close();
    bool isOpen() const { return m_open; }
    StoreLocation location() const { return m_location; }
    //! The SQL dialect of the location last opened; throws NotOpen before the first open.
    const SqlDialect &dialect() const;

    //! The schema version and what is missing or damaged.
    StoreCheck check();
    //! The names of the tables the database holds.
    QStringList tableNames() const { return database().tables(); }

    //! Drops deleted rows and gives back their space; needs exclusive use of the table.
    void pack(const TableDef &table);
    //! Rebuilds the table's indexes; needs exclusive use of the table.
    void reindex(const TableDef &table);

    // For cursors.
    TableLocks &locks() { return *m_locks; }
    //! Changes whenever the lock table is made anew (the session opened or
    //! closed): a cursor releases only the locks it took in the same epoch.
    quint64 lockEpoch() const { return m_lockEpoch; }
    //! Throws NotOpen when the session is closed; connects again after a lost connection.
    void ensureConnected();
    //! Changes whenever the connection was made again: prepared statements must be prepared anew.
    quint64 generation() const { return m_generation; }
    //! A statement prepared on the connection (reconnecting first when the connection was lost).
    QSqlQuery prepare(const QString &sql, const QString &operation);
    //! Runs \a query; a failure throws StoreError naming \a operation and \a table.
    void exec(QSqlQuery &query, const QString &operation, const QString &table);
    //! Reads \a query, a write that returned rows, to its end and lets it go:
    //! outside a transaction the write is committed only at the end, and a
    //! commit that fails (a full disk, a read-only folder) throws StoreError.
    void finishWrite(QSqlQuery &query, const QString &operation, const QString &table);
    //! Opens a transaction with \a beginSql (the dialect's); the writes that
    //! follow are stored by commitTransaction, all of them or none.
    void beginTransaction(const QString &beginSql);
    //! Throws StoreError when the commit fails; the transaction is over either way.
    void commitTransaction();
    //! Drops what the transaction wrote; never throws.
    void rollbackTransaction();
    //! Runs one statement that needs no values.
    void execSql(const QString &sql, const QString &operation, const QString &table = {});

private:
    void connect();
    void ensureSchema();
    [[noreturn]] void fail(const QSqlError &error, const QString &operation, const QString &table, const QString &sql);
    QSqlDatabase database() const;

    QString m_connectionName;
    StoreLocation m_location;
    bool m_open = false;
    bool m_broken = false;
    bool m_inTransaction = false; //!< one of beginTransaction's
    quint64 m_generation = 0;
    quint64 m_lockEpoch = 0;
    int m_busyWaitMs = 30000;
    QString m_privateDir;
    QString m_netDir;
    PasswordCallback m_passwordCallback;
    std::unique_ptr<SqlDialect> m_dialect; //!< kept after close: cursors left open still convert their values
    std::unique_ptr<TableLocks> m_locks;
};

} // namespace qv
