/*
 * Builds the SQL that creates the internal tables in a given dialect. Each table gets its columns,
 * including a hidden counter column when it has no counter field, and then one index per key or
 * lookup field. createAllStatements repeats this for every internal table and ends with a one-row
 * table holding the schema version. The statements are meant to run in the order returned.
 */
#include "schema.h"

#include "sqldialect.h"
#include "tableschema.h"

namespace qv::Schema {

namespace {

QString quoted(const QString &identifier)
{
    return SqlDialect::quoted(identifier);
}

} // namespace

QStringList createStatements(const TableDef &table, const SqlDialect &dialect)
{
    QStringList columns;
    // The hidden column is given size 0, because the size matters only to Text fields.
    if (!table.hasCounter()) // a hidden row number, numbered like a counter
        columns << dialect.columnDefinition(FieldDef{table.rowIdField, FieldType::Counter, 0});
    for (const FieldDef &field : table.fields)
        columns << dialect.columnDefinition(field);
    QStringList statements;
    statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.sqlName), columns.join(QStringLiteral(", ")));
    // Rows are read in key order, and looked up by the names the program filters on.
    QStringList indexed;
    // No separate index is built when the order is the row number itself.
    if (table.orderField != table.rowIdField)
        indexed << table.orderField;
    // Each of these fields gets an index only when the table has it. The list also prevents a
    // duplicate when the order field is one of them.
    for (const char *name : {"User Name", "Access Group", "Report Group"}) {
        const QString field = QString::fromLatin1(name);
        if (table.field(field) && !indexed.contains(field))
            indexed << field;
    }
    for (const QString &field : indexed) {
        // For example, table "users" and field "User Name" give "users_user_name".
        QString indexName = table.sqlName + QLatin1Char('_') + field.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
        // The row number is the second column of every index, so rows that share a value still
        // read in a fixed order.
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3, %4)")
                          .arg(quoted(indexName), quoted(table.sqlName), quoted(field), quoted(table.rowIdField));
    }
    return statements;
}

QStringList createAllStatements(const SqlDialect &dialect)
{
    QStringList statements;
    for (const TableDef *table : InternalTables::all())
        statements << createStatements(*table, dialect);
    // This table holds a single row with kCurrentVersion.
    statements << QStringLiteral("CREATE TABLE %1 (version integer NOT NULL)").arg(quoted(versionTable()));
    statements << QStringLiteral("INSERT INTO %1 (version) VALUES (%2)").arg(quoted(versionTable())).arg(kCurrentVersion);
    return statements;
}

} // namespace qv::Schema
