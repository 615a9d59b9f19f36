#include "schema.h"

#include "tableschema.h"

namespace qv::Schema {

QString quoted(const QString &identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

namespace {

QString columnSql(const FieldDef &field, bool postgres)
{
    const QString name = quoted(field.name);
    switch (field.type) {
    case FieldType::Text:
        // Text is never NULL: an empty text and a missing one are the same.
        return postgres ? QStringLiteral("%1 varchar(%2) COLLATE \"C\" NOT NULL DEFAULT ''").arg(name).arg(field.size)
                        : QStringLiteral("%1 TEXT NOT NULL DEFAULT '' CHECK (length(%1) <= %2)").arg(name).arg(field.size);
    case FieldType::Memo:
        return postgres ? QStringLiteral("%1 text COLLATE \"C\" NOT NULL DEFAULT ''").arg(name)
                        : QStringLiteral("%1 TEXT NOT NULL DEFAULT ''").arg(name);
    case FieldType::Short:
        return postgres ? QStringLiteral("%1 smallint").arg(name)
                        : QStringLiteral("%1 INTEGER CHECK (%1 BETWEEN -32768 AND 32767)").arg(name);
    case FieldType::Long:
        return postgres ? QStringLiteral("%1 integer").arg(name) : QStringLiteral("%1 INTEGER").arg(name);
    case FieldType::Counter:
        // Never reused: AUTOINCREMENT keeps the highest number ever given; so does a sequence.
        return postgres ? QStringLiteral("%1 integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY").arg(name)
                        : QStringLiteral("%1 INTEGER PRIMARY KEY AUTOINCREMENT").arg(name);
    case FieldType::Date:
        return postgres ? QStringLiteral("%1 date").arg(name) : QStringLiteral("%1 TEXT").arg(name);
    case FieldType::Timestamp:
        return postgres ? QStringLiteral("%1 timestamp(3)").arg(name) : QStringLiteral("%1 TEXT").arg(name);
    case FieldType::Boolean:
        return postgres ? QStringLiteral("%1 boolean").arg(name)
                        : QStringLiteral("%1 INTEGER CHECK (%1 IN (0, 1))").arg(name);
    }
    return name;
}

} // namespace

QStringList createStatements(const TableDef &table, bool postgres)
{
    QStringList columns;
    if (!table.hasCounter()) {
        const QString row = quoted(table.rowIdField);
        columns << (postgres ? QStringLiteral("%1 integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY").arg(row)
                             : QStringLiteral("%1 INTEGER PRIMARY KEY AUTOINCREMENT").arg(row));
    }
    for (const FieldDef &field : table.fields)
        columns << columnSql(field, postgres);
    QStringList statements;
    statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.sqlName), columns.join(QStringLiteral(", ")));
    // Rows are read in key order, and looked up by the names the program filters on.
    QStringList indexed;
    if (table.orderField != table.rowIdField)
        indexed << table.orderField;
    for (const char *name : {"User Name", "Access Group", "Report Group"}) {
        const QString field = QString::fromLatin1(name);
        if (table.field(field) && !indexed.contains(field))
            indexed << field;
    }
    for (const QString &field : indexed) {
        QString indexName = table.sqlName + QLatin1Char('_') + field.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3, %4)")
                          .arg(quoted(indexName), quoted(table.sqlName), quoted(field), quoted(table.rowIdField));
    }
    return statements;
}

QStringList createAllStatements(bool postgres)
{
    QStringList statements;
    for (const TableDef *table : InternalTables::all())
        statements << createStatements(*table, postgres);
    statements << QStringLiteral("CREATE TABLE %1 (version integer NOT NULL)").arg(quoted(versionTable()));
    statements << QStringLiteral("INSERT INTO %1 (version) VALUES (%2)").arg(quoted(versionTable())).arg(kCurrentVersion);
    return statements;
}

} // namespace qv::Schema
