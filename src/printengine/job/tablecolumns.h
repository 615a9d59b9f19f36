#pragma once

#include "printengine/model/reportdefinition.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::pe {

//! Where each field of one report table is found in the rows of its source:
//! the result of checking the table against the database's real schema at job
//! start.
struct TableColumns
{
    //! Per field of the table, in field order: the column's name as the
    //! database gives it, empty for a field that was not checked.
    QStringList columns;
    //! Per field: the column's position in the source's record (the row of
    //! TableConnection::sourceQuery()), -1 for a field that was not checked.
    QList<int> positions;
};

//! Resolves the fields of \a table to the columns of its source on \a db (open):
//! for a `table:` the database table's record, for a `query:` the record of
//! its result, read by running the query with no rows. A field reads the column
//! that TableField::readsColumn accepts; a field whose name matches several
//! columns reads the one of exactly its name, else it is ambiguous.
//!
//! \a fields lists the indexes of the fields to check (the fields the report
//! uses); nothing means every field of the table. On failure returns nothing
//! and sets \a error to a message naming the report table and the field (or,
//! when the source cannot be read at all, the table and the database's own
//! message).
std::optional<TableColumns> resolveTableColumns(const ReportTable &table, const QSqlDatabase &db,
                                                const std::optional<QList<int>> &fields, QString *error);

} // namespace qv::pe
