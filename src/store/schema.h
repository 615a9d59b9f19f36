#pragma once

#include <QString>
#include <QStringList>

namespace qv {

class SqlDialect;
struct TableDef;

//! The database form of the internal tables: each table is named after its
//! program name without the extension, in lower case, and its columns carry
//! the field names as the program writes them. The version is kept in the
//! table "qv_schema" so that later releases can migrate. The column types
//! come from the database's dialect.
namespace Schema {

constexpr int kCurrentVersion = 1;
inline QString versionTable() { return QStringLiteral("qv_schema"); }

QStringList createStatements(const TableDef &table, const SqlDialect &dialect);
QStringList createAllStatements(const SqlDialect &dialect);

} // namespace Schema
} // namespace qv
