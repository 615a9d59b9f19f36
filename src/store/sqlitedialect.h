#pragma once

#include "sqldialect.h"

namespace qv {

//! The embedded store: one SQLite database file in the internal data folder,
//! written by one connection at a time. Dates and time stamps are stored as
//! text in a form that sorts like the values, Booleans as 0 and 1, and the
//! column limits are CHECK constraints. Tables are locked with flock()s on
//! files beside the database.
class SqliteDialect final : public SqlDialect
{
public:
    //! Makes an empty database \a file when there is none, with the group of
    //! its folder and mode 0660 (not readable by other accounts).
    static void makeDatabaseFile(const QString &file);

    QSqlDatabase addConnection(const QString &name, const StoreLocation &location, int busyWaitMs) const override;
    StoreError openFailure(const QSqlError &error, const StoreLocation &location) const override;
    QStringList connectionSetup() const override;
    std::unique_ptr<TableLocks> tableLocks(const StoreLocation &location, BooleanStatement run) const override;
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
