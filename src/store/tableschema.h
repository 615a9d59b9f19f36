#pragma once

#include <QList>
#include <QString>

namespace qv {

enum class FieldType {
    Text,      //!< text of at most size characters
    Short,     //!< 16-bit signed integer
    Long,      //!< 32-bit signed integer
    Counter,   //!< 32-bit integer assigned by the store on insert, never reused
    Date,
    Timestamp, //!< date and time of day
    Boolean,   //!< true, false, or empty
    Memo,      //!< text of any length
};

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Text;
    int size = 0; //!< the longest text a Text field takes
};

//! One internal table: its program name ("user.db"), its name in the database
//! ("user"), its fields in order, and the field its rows are ordered by.
struct TableDef
{
    QString fileName;
    QString sqlName;
    QList<FieldDef> fields;
    QString orderField;  //!< key order of the rows
    QString rowIdField;  //!< unique, never reused row number ("Validation #", or a hidden one)

    int fieldIndex(const QString &name) const; //!< case-insensitive; -1 when absent
    const FieldDef *field(const QString &name) const;
    bool hasCounter() const;
};

//! The seven internal tables.
namespace InternalTables {

const TableDef &user();
const TableDef &access();
const TableDef &reportGroup();
const TableDef &groupLink();
const TableDef &session();
const TableDef &report();
const TableDef &aliasList();

//! All seven, in the order the maintenance tools run them: report groups,
//! access groups, users, links, sessions, reports, alias list.
const QList<const TableDef *> &all();

//! The table with this program name ("session.DB") or database name ("session"),
//! compared without regard to case; null when there is none.
const TableDef *find(const QString &name);

//! The name of the hidden row number of tables without a counter.
QString hiddenRowIdField();

} // namespace InternalTables
} // namespace qv
