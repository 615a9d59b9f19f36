/*
 * Defines the seven internal tables as function-local static TableDefs, built once on first call
 * and returned by references that stay valid until the program ends, and offers name lookups over
 * them. all() fixes the order of the tables, and the lock code uses that order as each table's
 * position. find() and fieldIndex() match names without regard to case. Tables with a counter use
 * it as their row-id field, and some also order by it. The alias list has no counter, so it orders
 * by its own key and uses the hidden row-id name.
 */
#include "tableschema.h"

#include <algorithm>

namespace qv {

int TableDef::fieldIndex(const QString &name) const
{
    // A linear scan: when two field names differ only in case, the first one wins.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const FieldDef *TableDef::field(const QString &name) const
{
    const int i = fieldIndex(name);
    // The pointer points into this TableDef's field list, so it stays valid as long as the
    // TableDef does; for the static tables below, that is until the program ends.
    return i < 0 ? nullptr : &fields[i];
}

bool TableDef::hasCounter() const
{
    // True for every table defined here except the alias list.
    return std::any_of(fields.begin(), fields.end(), [](const FieldDef &f) { return f.type == FieldType::Counter; });
}

namespace InternalTables {

namespace {

// Serves as the counter field's name and as the order and row-id field names, so the three uses
// must stay spelled alike.
const QString kValidation = QStringLiteral("Validation #");

FieldDef text(const char *name, int size)
{
    // Size is the longest text the field takes; the fields made by of() get 0.
    return {QString::fromLatin1(name), FieldType::Text, size};
}

FieldDef of(const char *name, FieldType type)
{
    return {QString::fromLatin1(name), type, 0};
}

} // namespace

QString hiddenRowIdField()
{
    // The alias list's row-id field, since that table has no counter.
    return QStringLiteral("_row");
}

const TableDef &user()
{
    // The order is program name, database name, fields, order field, row-id field: user rows are
    // ordered by name but identified by the counter.
    static const TableDef t{QStringLiteral("user.db"), QStringLiteral("user"),
                            {text("User Name", 20), text("Password", 16), text("Access Group", 12),
                             text("Full Name", 40), of("Password Last Changed", FieldType::Date),
                             of("Suspended", FieldType::Boolean), of("Validation #", FieldType::Counter),
                             of("Not Used", FieldType::Long)},
                            QStringLiteral("User Name"), kValidation};
    return t;
}

const TableDef &access()
{
    static const TableDef t{QStringLiteral("access.DB"), QStringLiteral("access"),
                            {text("Access Group", 12), text("Description", 30),
                             of("Max Password Days", FieldType::Short), of("Min Password Days", FieldType::Short),
                             of("Max Current Logons", FieldType::Short), of("View Users", FieldType::Boolean),
                             of("Manage Users", FieldType::Boolean), of("Run Reports", FieldType::Boolean),
                             of("Manage Reports", FieldType::Boolean), of("Suspended", FieldType::Boolean),
                             of("Validation #", FieldType::Counter)},
                            QStringLiteral("Access Group"), kValidation};
    return t;
}

const TableDef &reportGroup()
{
    static const TableDef t{QStringLiteral("rptgroup.db"), QStringLiteral("rptgroup"),
                            {text("Report Group", 12), text("Description", 30), of("Disabled", FieldType::Boolean),
                             of("Validation #", FieldType::Counter)},
                            QStringLiteral("Report Group"), kValidation};
    return t;
}

const TableDef &groupLink()
{
    // With no natural key, rows are both ordered and identified by the counter.
    static const TableDef t{QStringLiteral("grp-link.db"), QStringLiteral("grp-link"),
                            {of("Validation #", FieldType::Counter), text("Access Group", 12),
                             text("Report Group", 12), of("Disabled", FieldType::Boolean)},
                            kValidation, kValidation};
    return t;
}

const TableDef &session()
{
    static const TableDef t{QStringLiteral("session.DB"), QStringLiteral("session"),
                            {of("Validation #", FieldType::Counter), text("User Name", 20), text("Access Group", 12),
                             of("Session Start", FieldType::Timestamp), of("Last Update", FieldType::Timestamp),
                             of("Next Update Due", FieldType::Timestamp)},
                            kValidation, kValidation};
    return t;
}

const TableDef &report()
{
    static const TableDef t{QStringLiteral("report.db"), QStringLiteral("report"),
                            {of("Validation #", FieldType::Counter), text("Description", 60),
                             text("Report Group", 12), text("Report File", 200), of("Disabled", FieldType::Boolean),
                             of("Current", FieldType::Boolean), of("File Time Stamp", FieldType::Timestamp),
                             of("Configuration", FieldType::Memo)},
                            kValidation, kValidation};
    return t;
}

// The only table without a counter: it is ordered by its alias and identifies rows by the hidden
// row number.
const TableDef &aliasList()
{
    // "File Name" has no stated size: a path may be long, so it is a text of up to 1024.
    static const TableDef t{QStringLiteral("aliasLst.db"), QStringLiteral("aliaslst"),
                            {text("List Alias", 12), text("Description", 30), text("File Name", 1024)},
                            QStringLiteral("List Alias"), hiddenRowIdField()};
    return t;
}

const QList<const TableDef *> &all()
{
    // A table's position in this list, counted from 1, becomes the second half of its advisory
    // lock key, so reordering the list changes the keys.
    static const QList<const TableDef *> tables{&reportGroup(), &access(), &user(), &groupLink(),
                                                &session(), &report(), &aliasList()};
    return tables;
}

const TableDef *find(const QString &name)
{
    for (const TableDef *t : all()) {
        // A name is matched against both the program name and the database name, and the first
        // table matching either one is returned.
        if (t->fileName.compare(name, Qt::CaseInsensitive) == 0 || t->sqlName.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    return nullptr;
}

} // namespace InternalTables
} // namespace qv
