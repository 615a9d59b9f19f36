#pragma once

#include <QString>
#include <QStringList>

namespace qv {

struct TableDef;

//! The database form of the internal tables: each table is named after its
//! program name without the extension, in lower case, and its columns carry
//! the field names as the program writes them. The version is kept in the
//! table "qv_schema" so that later releases can migrate.
namespace Schema {

constexpr int kCurrentVersion = 1;
inline QString versionTable() { return QStringLiteral("qv_schema"); }

QString quoted(const QString &identifier);
QStringList createStatements(const TableDef &table, bool postgres);
QStringList createAllStatements(bool postgres);

} // namespace Schema
} // namespace qv
