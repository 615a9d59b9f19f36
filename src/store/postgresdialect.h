#pragma once

#include "sqldialect.h"

namespace qv {

//! The server store: a PostgreSQL database shared by every workstation. Values
//! keep their own types (a time stamp without a zone, as the workstation's
//! wall-clock time), texts compare byte by byte like SQLite's, counters are
//! identity columns, and tables are locked with session-level advisory locks
//! that go with the connection.
class PostgresDialect final : public SqlDialect
{
public:
    //! Takes the location's URI apart: host (or a socket folder given as the
    //! query item "host"), port, user, password, database, and every other
    //! query item as a libpq connection option.
    QSqlDatabase addConnection(const QString &name, const StoreLocation &location, int busyWaitMs) const override;
    StoreError openFailure(const QSqlError &error, const StoreLocation &location) const override;
    QStringList connectionSetup() const override;
    std::unique_ptr<TableLocks> tableLocks(const StoreLocation &location, BooleanStatement run) const override;
    //! A statement that failed because the server went away, or on a
    //! connection libpq reports broken, is a lost connection.
    SqlFailure classify(const QSqlError &error, const QSqlDriver *driver) const override;
    QString writeFailureCause(const QSqlError &error) const override;

    QString columnDefinition(const FieldDef &field) const override;
    QString beginTableCreation() const override;
    QString tableCreationLock() const override;
    QString tableExistsQuery(const QString &name) const override;

    QString packStatement(const QString &table) const override;
    QString reindexStatement(const QString &table) const override;
    QString integrityCheckStatement() const override;

protected:
    QVariant storedValue(FieldType type, const QVariant &value) const override;
    QVariant readValue(FieldType type, const QVariant &value) const override;
};

} // namespace qv
