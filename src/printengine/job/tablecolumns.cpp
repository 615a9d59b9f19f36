/*
 * Maps a report table's fields to the columns of its database source, so rows can later be read by
 * position. It reads the source's column record first: from the driver's table record when it
 * finds one, otherwise by running the source with a false condition, so that only the columns come
 * back. Each requested field is then matched against those column names, and the result keeps the
 * database's spelling and position per field. Any failure returns nothing, with a message naming
 * the report table and, for a field, the field.
 */
#include "printengine/job/tablecolumns.h"

#include "printengine/job/connectionfactory.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <utility>

namespace qv::pe {

namespace {

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Returns the database's text if there is any, else the driver's text, else the fallback. An error
// with both texts empty therefore still gives a readable reason.
QString databaseMessage(const QSqlError &error, const QString &fallback)
{
    // The database's own words; the driver's ("Unable to execute statement") only without them.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text.isEmpty() ? fallback : text;
}

//! The columns of the table's rows; nothing with \a error set when the source cannot be read.
std::optional<QSqlRecord> sourceRecord(const ReportTable &table, const QSqlDatabase &db, QString *error)
{
    const TableLocation &loc = table.location;
    const QString where = QStringLiteral("table ") + quoted(table.name);
    // A query made only of whitespace counts as no query, so such a table is read by its table
    // name.
    const bool isQuery = !loc.query.trimmed().isEmpty();
    if (!isQuery) {
        if (loc.table.isEmpty()) {
            *error = where + QStringLiteral(": names no database table or query");
            return std::nullopt;
        }
        // record() finds the table without running anything; a name it does not
        // find (a schema-qualified one, or one the driver spells otherwise) is
        // tried with a query, which also gives the database's own message.
        const QSqlRecord record = db.record(loc.table);
        if (!record.isEmpty())
            return record;
    }
    const QString source = TableConnection::sourceQuery(table, db);
    // The query is wrapped as a derived table so that WHERE 1=0 applies to its result whatever it
    // contains. Either form returns no rows, but QSqlQuery::record() still gives the columns.
    const QString sql = isQuery ? QStringLiteral("SELECT * FROM (") + source + QStringLiteral(") qv_source WHERE 1=0")
                                : source + QStringLiteral(" WHERE 1=0");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // On failure both paths set *error, so the caller must pass a valid pointer.
    // resolveTableColumns always passes one.
    if (!query.exec(sql)) {
        *error = isQuery ? where + QStringLiteral(": its query cannot run: ")
                               + databaseMessage(query.lastError(), QStringLiteral("the database gave no reason"))
                         : where + QStringLiteral(": cannot read the database table %1: ").arg(loc.table)
                               + databaseMessage(query.lastError(), QStringLiteral("the database has no such table"));
        return std::nullopt;
    }
    return query.record();
}

QString columnList(const QSqlRecord &record)
{
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names.join(QStringLiteral(", "));
}

} // namespace

std::optional<TableColumns> resolveTableColumns(const ReportTable &table, const QSqlDatabase &db,
                                                const std::optional<QList<int>> &fields, QString *error)
{
    QString message;
    // With no error pointer, messages go to a local string, so the code below can always write
    // err.
    QString &err = error ? *error : message;
    const std::optional<QSqlRecord> record = sourceRecord(table, db, &err);
    if (!record)
        return std::nullopt;

    const QString where = QStringLiteral("table ") + quoted(table.name);
    // Used only in messages: it names the database table, or says the table's query, as the source
    // is described to the user.
    const QString source = table.location.query.trimmed().isEmpty()
                               ? QStringLiteral("the database table ") + table.location.table
                               : QStringLiteral("the table's query");
    TableColumns result;
    // Fields not listed in `fields` keep an empty column name and position -1, which TableColumns
    // treats as not checked.
    result.columns.resize(table.fields.size());
    result.positions.fill(-1, table.fields.size());
    QList<int> wanted;
    if (fields) {
        wanted = *fields;
    } else {
        for (int i = 0; i < table.fields.size(); ++i)
            wanted << i;
    }
    for (const int f : std::as_const(wanted)) {
        // An index outside the table's fields ends the whole resolution; no partial result is
        // returned.
        if (f < 0 || f >= table.fields.size()) {
            err = where + QStringLiteral(": has no field number %1").arg(f);
            return std::nullopt;
        }
        const TableField &field = table.fields.at(f);
        const QString fieldWhere = where + QStringLiteral(": field ") + quoted(field.name);
        // The exact spelling used to break ties is the field's `column:` when given, else its
        // name.
        const QString written = field.column.isEmpty() ? field.name : field.column;
        QList<int> matches;
        for (int c = 0; c < record->count(); ++c)
            if (field.readsColumn(record->fieldName(c)))
                matches << c;
        // Suppose readsColumn accepted both "OrderId" and "order_id", and the field is written
        // "order_id". Then only the second is spelt exactly and it is chosen. If no column, or
        // more than one, is spelt exactly, the field is ambiguous.
        if (matches.size() > 1) {
            // Several columns differ only in case or underscores: the one spelt
            // exactly as the field (or its column:) is meant.
            QList<int> exact;
            for (const int c : std::as_const(matches))
                if (record->fieldName(c) == written)
                    exact << c;
            if (exact.size() == 1) {
                matches = exact;
            } else {
                QStringList names;
                for (const int c : std::as_const(matches))
                    names << record->fieldName(c);
                err = fieldWhere + QStringLiteral(" matches the columns %1 of %2; name one with \"column:\"")
                                       .arg(names.join(QStringLiteral(", ")), source);
                return std::nullopt;
            }
        }
        // The message differs by whether the field names its column. Both forms list every column
        // of the source, to help the user correct the spelling.
        if (matches.isEmpty()) {
            err = field.column.isEmpty()
                      ? fieldWhere + QStringLiteral(" matches no column of %1 (its columns: %2)").arg(source, columnList(*record))
                      : fieldWhere + QStringLiteral(" reads the column %1, which %2 does not have (its columns: %3)")
                                         .arg(quoted(field.column), source, columnList(*record));
            return std::nullopt;
        }
        // The record's own name is kept, not the field's spelling, so later SQL uses the
        // database's spelling.
        result.columns[f] = record->fieldName(matches.first());
        result.positions[f] = matches.first();
    }
    return result;
}

} // namespace qv::pe
