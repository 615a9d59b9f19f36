/*
 * Reads a report's records from its SQL database. open() checks that all read tables share one
 * database, plans the joins, opens one connection, resolves each needed column and builds the FROM
 * clause. Before start(), setSelection, setOrder and setGrouping may add a WHERE, an ORDER BY or a
 * grouped SELECT. start() prepares and runs the query, and next() converts each row with
 * sourceValue. cancel() may come from another thread: it sets a flag and, while a query runs,
 * interrupts SQLite or sends PostgreSQL a cancel request under m_cancelMutex.
 */
#include "printengine/job/sqlrecordsource.h"

#include "printengine/job/connectionfactory.h"
#include "printengine/job/joinplan.h"
#include "printengine/job/reportrunner.h"
#include "printengine/job/sqldialect.h"
#include "printengine/job/sourcevalue.h"
#include "printengine/job/tablecolumns.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>

namespace qv::pe {

namespace {

// The double quotes are for names in messages only; SQL identifiers go through the driver's
// escapeIdentifier.
QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString firstNonEmpty(std::initializer_list<QString> texts)
{
    for (const QString &t : texts)
        if (!t.isEmpty())
            return t;
    return {};
}

//! Tables with the same key are read over one connection, in one query.
QString databaseKey(const ReportTable &table)
{
    const TableLocation &loc = table.location;
    if (loc.kind == TableLocation::Kind::SqliteFile) {
        const QFileInfo info(loc.file);
        const QString canonical = info.canonicalFilePath();
        // The canonical path makes two spellings of one file one key. A file without a canonical
        // path falls back to its absolute path.
        return QStringLiteral("sqlite:") + (canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    }
    // The logon's server and database take precedence over the location's, so two tables that end
    // up at the same place share a key.
    return loc.driver + QStringLiteral("://") + firstNonEmpty({table.logon.server, loc.host}) + QLatin1Char(':')
           + QString::number(loc.port) + QLatin1Char('/') + firstNonEmpty({table.logon.database, loc.database});
}

QString databaseMessage(const QSqlError &error)
{
    // The database's own words; the driver's ("Unable to execute statement") only without them.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    // Never returns an empty message.
    return text.isEmpty() ? QStringLiteral("the database gave no reason") : text;
}

// PostgreSQL type OIDs the source compares and orders exactly.
constexpr int pgBool = 16, pgInt8 = 20, pgInt2 = 21, pgInt4 = 23, pgText = 25, pgFloat4 = 700, pgFloat8 = 701,
              pgVarchar = 1043, pgDate = 1082, pgTime = 1083, pgTimestamp = 1114, pgNumeric = 1700;

bool isPgNumber(int oid)
{
    // Integer, floating and numeric PostgreSQL types all count as numbers here.
    return oid == pgInt2 || oid == pgInt4 || oid == pgInt8 || oid == pgFloat4 || oid == pgFloat8 || oid == pgNumeric;
}

bool isNumericType(int typeId)
{
    // These are the Qt metatypes a driver reports for integer and floating columns; Bool is not
    // among them.
    return typeId == QMetaType::Int || typeId == QMetaType::LongLong || typeId == QMetaType::Double
           || typeId == QMetaType::UInt || typeId == QMetaType::ULongLong;
}

} // namespace

SqlRecordSource::SqlRecordSource(const ReportDefinition &report, std::vector<SourceField> fields, std::vector<ValueKind> kinds)
    : m_report(report)
    , m_slots(std::move(fields))
    , m_kinds(slotKinds(m_report, m_slots, std::move(kinds)))
{
}

SqlRecordSource::~SqlRecordSource()
{
    {
        QMutexLocker lock(&m_cancelMutex);
        if (m_pgCancel)
            PQfreeCancel(static_cast<PGcancel *>(m_pgCancel));
        m_pgCancel = nullptr;
        m_sqliteHandle = nullptr;
        m_running = false;
    }
    m_query.reset();
    m_connection.reset();
}

// Setting m_finished makes next() return false from now on. Code 0 with the text "cancelled" marks
// a cancel rather than an error.
void SqlRecordSource::fail(int code, const QString &text)
{
    m_errorCode = code;
    m_error = text;
    m_finished = true;
}

bool SqlRecordSource::resolveTable(int table, int alias, const QList<int> &fields)
{
    const ReportTable &t = m_report.tables[table];
    const QSqlDatabase db = m_connection->database();
    QString error;
    const std::optional<TableColumns> columns = resolveTableColumns(t, db, fields, &error);
    if (!columns) {
        fail(RunSchemaError, error);
        return false;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // WHERE 1=0 fetches the column types without any rows. A missing table or a failing source
    // query shows up here as a schema error.
    if (!query.exec(QStringLiteral("SELECT * FROM (") + TableConnection::sourceQuery(t, db)
                    + QStringLiteral(") qv_source WHERE 1=0"))) {
        fail(RunSchemaError, QStringLiteral("table %1: %2").arg(quoted(t.name), databaseMessage(query.lastError())));
        return false;
    }
    const QSqlRecord record = query.record();
    // The alias t<i> comes from the join step's position, the same alias the FROM clause gives
    // that step.
    const QString prefix = QStringLiteral("t%1.").arg(alias);
    for (const int f : fields) {
        Column c;
        c.table = table;
        c.field = f;
        const QString name = columns->columns.at(f);
        c.expression = prefix + db.driver()->escapeIdentifier(name, QSqlDriver::FieldName);
        const int at = record.indexOf(name);
        if (at >= 0) {
            const QSqlField field = record.field(at);
            c.typeId = field.metaType().id();
            // typeId is Qt's metatype. sqlType is the driver's own type id, which for PostgreSQL
            // is tested against the pg* OIDs.
            c.sqlType = field.typeID();
        }
        m_columns.push_back(c);
    }
    return true;
}

const SqlRecordSource::Column *SqlRecordSource::column(int table, int field) const
{
    // A linear search for the (table, field) pair; null when that field was not resolved.
    for (const Column &c : m_columns)
        if (c.table == table && c.field == field)
            return &c;
    return nullptr;
}

bool SqlRecordSource::open()
{
    // open() works once; later calls repeat its outcome.
    if (m_opened)
        return m_errorCode == 0;
    m_opened = true;
    const QList<ReportTable> &tables = m_report.tables;
    QList<int> used;
    for (const SourceField &s : m_slots)
        if (s.table >= 0 && s.table < tables.size() && s.field >= 0 && s.field < tables[s.table].fields.size())
            used << s.table;
    // Sorting puts the lowest table index first, and that table sets the database key all others
    // must share.
    std::sort(used.begin(), used.end());
    if (!used.isEmpty()) {
        const QString key = databaseKey(tables[used.first()]);
        for (const int t : std::as_const(used)) {
            if (databaseKey(tables[t]) == key)
                continue;
            // A used table whose key differs from the first one's fails the whole open.
            fail(RunDatabaseError,
                 QStringLiteral("tables %1 and %2 are in different databases (%3 and %4); a report reads its tables"
                                " from one database")
                     .arg(quoted(tables[used.first()].name), quoted(tables[t].name),
                          tables[used.first()].location.text(), tables[t].location.text()));
            return false;
        }
    }
    // When no slot reads a table, table 0's key is the reference.
    const QString key = tables.isEmpty() ? QString() : databaseKey(tables[used.isEmpty() ? 0 : used.first()]);
    QString error;
    int code = 0;
    const std::optional<std::vector<JoinStep>> steps =
        planJoins(m_report, used, [&](int t) { return databaseKey(tables[t]) == key; }, &error, &code);
    if (!steps) {
        fail(code, error);
        return false;
    }
    if (steps->empty()) {
        m_finished = true; // no tables: no records
        return true;
    }

    const ReportTable &first = tables[steps->front().table];
    // One connection, made from the first step's table; the key check means the other tables are
    // in its database.
    m_connection = std::make_unique<TableConnection>(first);
    if (!m_connection->isOpen()) {
        fail(RunDatabaseError, QStringLiteral("table %1: %2").arg(quoted(first.name), m_connection->errorText()));
        return false;
    }
    QSqlDatabase db = m_connection->database();
    m_driverName = db.driverName();
    m_sqlite = m_driverName == QLatin1String("QSQLITE");
    m_postgres = m_driverName == QLatin1String("QPSQL");
    {
        QMutexLocker lock(&m_cancelMutex);
        // Taking the native handle, testing the flag and setting m_running all happen under one
        // lock. A cancel() either is seen here, or later finds m_running set and the handle in
        // place, so it can interrupt the schema reads.
        const QVariant handle = db.driver()->handle();
        // The handle's type name decides which native cancel applies. PQgetCancel makes a cancel
        // object, which the destructor frees.
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_sqliteHandle = *static_cast<sqlite3 *const *>(handle.constData());
        else if (handle.isValid()
                 && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
            m_pgCancel = PQgetCancel(*static_cast<PGconn *const *>(handle.constData()));
        // The schema reads below may wait on a lock or a slow query too: a
        // cancel reaches them as it reaches the read of the records.
        if (isCancelled()) {
            fail(0, QStringLiteral("cancelled"));
            return false;
        }
        m_running = true;
    }
    if (m_sqlite) {
        // SQLite opens a file lazily: a file that is no database, or a locked
        // one, shows at the first read of its schema.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"))) {
            fail(RunDatabaseError, QStringLiteral("table %1: %2 (%3)")
                                       .arg(quoted(first.name), databaseMessage(probe.lastError()), first.location.text()));
            return false;
        }
    }

    // The fields each table must have: those the slots read and those its links join on.
    std::vector<QList<int>> fields(size_t(tables.size()));
    // Adds each (table, field) pair once; resolveTable resolves a table's fields in the order they
    // were first needed.
    const auto need = [&](const SourceField &f) {
        if (!fields[size_t(f.table)].contains(f.field))
            fields[size_t(f.table)] << f.field;
    };
    for (const SourceField &s : m_slots)
        if (s.table >= 0 && used.contains(s.table) && s.field >= 0 && s.field < tables[s.table].fields.size())
            need(s);
    // Link fields are resolved even when no slot reads them, because the ON clauses name them.
    for (const JoinStep &step : *steps)
        for (const auto &[before, here] : step.on) {
            need(before);
            need(here);
        }
    // Step i gets alias t<i>. The first table that fails to resolve stops open() with its schema
    // error.
    for (size_t i = 0; i < steps->size(); ++i)
        if (!resolveTable((*steps)[i].table, int(i), fields[size_t((*steps)[i].table)]))
            return false;

    // FROM the first table, each further one joined on its links to those before it.
    const auto source = [&](size_t i) {
        const ReportTable &t = tables[(*steps)[i].table];
        const QString alias = QStringLiteral(" t%1").arg(i);
        // A table defined by a query is wrapped as a subquery under its alias; any other table is
        // named by its escaped table name.
        if (!t.location.query.trimmed().isEmpty())
            return QLatin1Char('(') + TableConnection::sourceQuery(t, db) + QLatin1Char(')') + alias;
        return db.driver()->escapeIdentifier(t.location.table, QSqlDriver::TableName) + alias;
    };
    m_from = QStringLiteral("FROM ") + source(0);
    for (size_t i = 1; i < steps->size(); ++i) {
        const JoinStep &step = (*steps)[i];
        QStringList on;
        for (const auto &[before, here] : step.on)
            on << column(before.table, before.field)->expression + QStringLiteral(" = ")
                      + column(here.table, here.field)->expression;
        // A step without links becomes a CROSS JOIN: every row with every row.
        if (on.isEmpty())
            m_from += QStringLiteral(" CROSS JOIN ") + source(i);
        else
            m_from += (step.outer ? QStringLiteral(" LEFT OUTER JOIN ") : QStringLiteral(" INNER JOIN ")) + source(i)
                      + QStringLiteral(" ON ") + on.join(QStringLiteral(" AND "));
        m_readTables << step.table;
    }
    // m_readTables lists the joined tables in step order. It names them in error messages, and
    // when it is empty the refinements below refuse.
    m_readTables.prepend(steps->front().table);

    // A slot whose field was not resolved keeps -1: the query selects NULL for it and next() gives
    // a null.
    m_slotColumn.assign(m_slots.size(), -1);
    for (size_t s = 0; s < m_slots.size(); ++s)
        for (size_t c = 0; c < m_columns.size(); ++c)
            if (m_columns[c].table == m_slots[s].table && m_columns[c].field == m_slots[s].field)
                m_slotColumn[s] = int(c);
    return true;
}

bool SqlRecordSource::comparesExactly(const Column &column, ValueKind kind) const
{
    // "Exactly" means the database's equality agrees with the run's. For PostgreSQL only text or
    // varchar strings, the numeric types and plain dates qualify.
    if (m_postgres) {
        switch (kind) {
        case ValueKind::String: return column.sqlType == pgText || column.sqlType == pgVarchar;
        case ValueKind::Number:
        case ValueKind::Currency: return isPgNumber(column.sqlType);
        case ValueKind::Date: return column.sqlType == pgDate;
        default: return false;
        }
    }
    if (m_sqlite) {
        // SQLite has no date type: a date column holds "yyyy-MM-dd" texts,
        // which compare as the dates do.
        switch (kind) {
        case ValueKind::String:
        // Strings and dates need a column that Qt reports as QString.
        case ValueKind::Date: return column.typeId == QMetaType::QString;
        case ValueKind::Number:
        case ValueKind::Currency: return isNumericType(column.typeId);
        default: return false;
        }
    }
    return false;
}

bool SqlRecordSource::ordersExactly(const Column &column, ValueKind kind) const
{
    if (m_postgres) {
        switch (kind) {
        // A boolean key may be ordered by a bool column or by a numeric one.
        case ValueKind::Boolean: return column.sqlType == pgBool || isPgNumber(column.sqlType);
        case ValueKind::DateTime: return column.sqlType == pgTimestamp;
        case ValueKind::Time: return column.sqlType == pgTime;
        // Any other kind falls back to comparesExactly: a type that compares exactly also orders
        // exactly.
        default: return comparesExactly(column, kind);
        }
    }
    if (m_sqlite) {
        // Texts in SQLite's binary collation order by their UTF-8 bytes, that
        // is by code point.
        if (kind == ValueKind::Boolean)
            return isNumericType(column.typeId) || column.typeId == QMetaType::Bool;
        return comparesExactly(column, kind);
    }
    return false;
}

SqlCondition SqlRecordSource::setSelection(const FormulaProgram &program, int formula)
{
    m_where.clear();
    m_whereValues.clear();
    // The old condition is cleared first, so a refused call leaves no WHERE from an earlier one. A
    // condition needs a source that is open, free of errors and not yet started.
    if (!m_opened || m_errorCode != 0 || m_started || m_readTables.isEmpty())
        return {};
    // The namer gives a column expression only for fields the database compares exactly; an empty
    // name keeps that field out of the SQL.
    const SqlColumnNamer namer = [this](const FieldUse &use) -> QString {
        const int t = m_report.tableIndex(use.table);
        if (t < 0)
            return {};
        const Column *c = column(t, m_report.tables[t].fieldIndex(use.field));
        return c && comparesExactly(*c, use.kind) ? c->expression : QString();
    };
    SqlCondition condition = translateSelection(program, formula, namer);
    // The condition is kept even when it is incomplete. start() binds its values in order.
    m_where = condition.sql;
    m_whereValues = condition.values;
    return condition;
}

bool SqlRecordSource::canPushOrder(const SourceOrder &order) const
{
    // A slot out of range, or one without a resolved column, cannot be ordered by.
    if (order.slot < 0 || size_t(order.slot) >= m_slotColumn.size() || m_slotColumn[size_t(order.slot)] < 0)
        return false;
    return ordersExactly(m_columns[size_t(m_slotColumn[size_t(order.slot)])], m_kinds[size_t(order.slot)]);
}

bool SqlRecordSource::setOrder(const QList<SourceOrder> &orders)
{
    if (m_started)
        return false;
    QStringList terms;
    for (const SourceOrder &o : orders) {
        // All keys or none: one key the database cannot order fails the call before m_orderBy is
        // assigned.
        if (!canPushOrder(o))
            return false;
        const Column &c = m_columns[size_t(m_slotColumn[size_t(o.slot)])];
        QString term = c.expression;
        // COLLATE "C" makes PostgreSQL order texts by their bytes instead of by the database's
        // locale.
        if (m_postgres && m_kinds[size_t(o.slot)] == ValueKind::String)
            term += QStringLiteral(" COLLATE \"C\"");
        // A run's sort takes null as the smallest value.
        term += o.direction == SortDirection::Ascending ? QStringLiteral(" ASC NULLS FIRST") : QStringLiteral(" DESC NULLS LAST");
        terms << term;
    }
    m_orderBy = terms.join(QStringLiteral(", "));
    return true;
}

bool SqlRecordSource::setGrouping(const SummaryQuery &query, QString *why)
{
    // Each refusal writes its reason to *why when given and returns false before the m_group*
    // members are touched.
    const auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (!m_opened || m_errorCode != 0 || m_started || m_readTables.isEmpty())
        return refuse(QStringLiteral("the source cannot take a grouped query"));
    const SqlDialect dialect = sqlDialect(m_driverName);
    if (dialect == SqlDialect::Other)
        return refuse(QStringLiteral("the database's driver %1 has no grouped query").arg(m_driverName));
    const auto columnOf = [this](int slot) -> const Column * {
        if (slot < 0 || size_t(slot) >= m_slotColumn.size() || m_slotColumn[size_t(slot)] < 0)
            return nullptr;
        return &m_columns[size_t(m_slotColumn[size_t(slot)])];
    };
    const auto name = [this](const Column &c) {
        const ReportTable &t = m_report.tables[c.table];
        return QStringLiteral("%1.%2").arg(t.name, t.fields[c.field].name);
    };
    const auto isInteger = [this](const Column &c) {
        if (m_postgres)
            return c.sqlType == pgInt2 || c.sqlType == pgInt4 || c.sqlType == pgInt8;
        return c.typeId == QMetaType::Int || c.typeId == QMetaType::LongLong || c.typeId == QMetaType::UInt
               || c.typeId == QMetaType::ULongLong;
    };
    const auto isNumber = [this](const Column &c) { return m_postgres ? isPgNumber(c.sqlType) : isNumericType(c.typeId); };
    const auto textual = [this](ValueKind kind, const QString &e) {
        return m_postgres && kind == ValueKind::String ? e + QStringLiteral(" COLLATE \"C\"") : e;
    };

    QStringList select, groupBy;
    std::vector<ValueKind> kinds;
    // Each key becomes one expression, used both in SELECT and in GROUP BY. kinds records how
    // next() converts each output column.
    for (const GroupKeyColumn &k : query.keys) {
        const Column *c = columnOf(k.slot);
        if (!c)
            return refuse(QStringLiteral("a group's field is not read from the database"));
        QString e;
        ValueKind kind = k.kind;
        if (k.dateCondition >= 0) {
            // A date condition needs a PostgreSQL date or timestamp column, or in SQLite a text
            // column holding ISO dates.
            const bool dateColumn = m_postgres ? (c->sqlType == pgDate || c->sqlType == pgTimestamp) : c->typeId == QMetaType::QString;
            if (!dateColumn)
                return refuse(QStringLiteral("the group field %1 is not held as dates").arg(name(*c)));
            e = dateGroupStart(dialect, k.dateCondition, c->expression);
            // The group's start is a date, whatever kind the key had.
            kind = ValueKind::Date;
        } else if (k.kind == ValueKind::Boolean) {
            if (m_postgres && c->sqlType == pgBool)
                e = c->expression;
            else if (isNumber(*c))
                e = QStringLiteral("(%1 <> 0)").arg(c->expression); // every value not 0 is yes
            else
                return refuse(QStringLiteral("the group field %1 is not held as yes/no values").arg(name(*c)));
        } else {
            if (!comparesExactly(*c, k.kind))
                return refuse(QStringLiteral("the database does not compare the group field %1 as the run does").arg(name(*c)));
            e = c->expression;
        }
        // Empty means dateGroupStart had no SQL for this condition.
        if (e.isEmpty())
            return refuse(QStringLiteral("the database cannot group %1 by its condition").arg(name(*c)));
        select << e;
        groupBy << e;
        kinds.push_back(kind);
    }
    // count(*) follows the keys: the number of records in the group, read as a Number.
    select << QStringLiteral("count(*)");
    kinds.push_back(ValueKind::Number);
    for (const AggregateColumn &a : query.aggregates) {
        const Column *c = columnOf(a.slot);
        if (!c)
            return refuse(QStringLiteral("a summary's field is not read from the database"));
        const QString &x = c->expression;
        QString e;
        ValueKind kind = ValueKind::Number;
        switch (a.function) {
        case FunctionId::Sum:
        case FunctionId::Average:
            // With units, each value is rounded to ten-thousandths and summed in integers, so no
            // floating error builds up. For example, 1.23456 counts as round(12345.6) = 12346.
            if (a.units) {
                if (!isNumber(*c))
                    return refuse(QStringLiteral("the database does not hold %1 as numbers").arg(name(*c)));
                // Each value rounded to ten-thousandths, half away from zero, as the run does.
                e = m_postgres ? QStringLiteral("CAST(sum(round(CAST(%1 AS numeric) * 10000)) AS bigint)").arg(x)
                               : QStringLiteral("sum(CAST(round(%1 * 10000) AS INTEGER))").arg(x);
            } else {
                // Without units only integer columns are summed, because a floating sum taken in
                // another order could differ in its last digits.
                if (!isInteger(*c))
                    return refuse(QStringLiteral("%1 is not an integer column: its sum could differ in the last digits").arg(name(*c)));
                e = m_postgres ? QStringLiteral("CAST(sum(%1) AS double precision)").arg(x) : QStringLiteral("sum(%1)").arg(x);
            }
            break;
        case FunctionId::Count:
            // count(x) counts the non-null values. The column must hold them as the run reads
            // them.
            if (!ordersExactly(*c, a.kind))
                return refuse(QStringLiteral("the database does not hold %1 as the run reads it").arg(name(*c)));
            e = QStringLiteral("count(%1)").arg(x);
            break;
        case FunctionId::DistinctCount:
            // Distinct counts are allowed only for texts and numbers that the database tells apart
            // exactly.
            if ((a.kind != ValueKind::String && a.kind != ValueKind::Number && a.kind != ValueKind::Currency)
                || !comparesExactly(*c, a.kind))
                return refuse(QStringLiteral("the database does not tell the values of %1 apart as the run does").arg(name(*c)));
            e = QStringLiteral("count(DISTINCT %1)").arg(x);
            break;
        case FunctionId::Minimum:
        case FunctionId::Maximum:
            if (!ordersExactly(*c, a.kind))
                return refuse(QStringLiteral("the database does not order %1 as the run does").arg(name(*c)));
            // PostgreSQL texts take COLLATE "C" here as in the ORDER BY. The result keeps the
            // field's kind.
            e = (a.function == FunctionId::Minimum ? QStringLiteral("min(%1)") : QStringLiteral("max(%1)")).arg(textual(a.kind, x));
            kind = a.kind;
            break;
        default: return refuse(QStringLiteral("the database does not compute this summary alike"));
        }
        // Each aggregate is followed by count(x), the number of non-null values it covered. Two
        // keys and one sum give five columns: the keys, count(*), the sum and its count.
        select << e << QStringLiteral("count(%1)").arg(x);
        kinds.push_back(kind);
        kinds.push_back(ValueKind::Number);
    }
    // Only a grouping that was fully built is stored. From now on sql() builds the grouped query
    // instead of the record query.
    m_groupSelect = select;
    m_groupBy = groupBy;
    m_groupKinds = std::move(kinds);
    return true;
}

QString SqlRecordSource::sql() const
{
    if (m_from.isEmpty())
        return {};
    // The grouped query has no ORDER BY; m_orderBy applies only to the record query.
    if (!m_groupSelect.isEmpty()) {
        QString sql = QStringLiteral("SELECT ") + m_groupSelect.join(QStringLiteral(", ")) + QLatin1Char(' ') + m_from;
        if (!m_where.isEmpty())
            sql += QStringLiteral(" WHERE ") + m_where;
        if (!m_groupBy.isEmpty())
            sql += QStringLiteral(" GROUP BY ") + m_groupBy.join(QStringLiteral(", "));
        return sql;
    }
    QStringList columns;
    // One column per slot in slot order, so next() reads column s for slot s.
    for (const int c : m_slotColumn)
        columns << (c >= 0 ? m_columns[size_t(c)].expression : QStringLiteral("NULL"));
    // With no slots at all, "SELECT 1" still gives one row per record.
    QString sql = QStringLiteral("SELECT ") + (columns.isEmpty() ? QStringLiteral("1") : columns.join(QStringLiteral(", ")))
                  + QLatin1Char(' ') + m_from;
    if (!m_where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_where;
    if (!m_orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + m_orderBy;
    return sql;
}

QString SqlRecordSource::readTableNames() const
{
    QStringList names;
    for (const int t : m_readTables)
        names << quoted(m_report.tables[t].name);
    return (names.size() == 1 ? QStringLiteral("table ") : QStringLiteral("tables ")) + names.join(QStringLiteral(", "));
}

bool SqlRecordSource::start()
{
    // A second call reports whether the first succeeded and no cancel has come since.
    if (m_started)
        return m_errorCode == 0 && !isCancelled();
    m_started = true;
    if (!m_opened && !open())
        return false;
    // open() found no tables: no query runs and next() returns false at once.
    if (m_finished)
        return m_errorCode == 0;
    {
        QMutexLocker lock(&m_cancelMutex);
        // The same lock order as in open(): a cancel from here on finds m_running set and
        // interrupts the query.
        if (isCancelled()) {
            fail(0, QStringLiteral("cancelled"));
            return false;
        }
        m_running = true;
    }
    m_query = std::make_unique<QSqlQuery>(m_connection->database());
    m_query->setForwardOnly(true);
    bool ok = m_query->prepare(sql());
    if (ok) {
        // Positional binds, in the order translateSelection gave the values.
        for (const QVariant &v : std::as_const(m_whereValues))
            m_query->addBindValue(v);
        ok = m_query->exec();
    }
    // Tested before ok, because an interrupted query also fails and must read as a cancel, not as
    // a database error.
    if (isCancelled()) {
        fail(0, QStringLiteral("cancelled"));
        return false;
    }
    if (!ok) {
        fail(RunDatabaseError, readTableNames() + QStringLiteral(": ") + databaseMessage(m_query->lastError()));
        return false;
    }
    return true;
}

bool SqlRecordSource::next(std::vector<FormulaValue> &values)
{
    if (m_finished)
        return false;
    if (isCancelled()) {
        fail(0, QStringLiteral("cancelled"));
        return false;
    }
    if (!m_started && !start())
        return false;
    if (m_finished)
        return false;
    // At the end of the rows or on a failure, a cancel comes first and an error becomes
    // RunDatabaseError; a plain end leaves no error. Clearing m_running keeps later cancels from
    // interrupting an idle connection.
    if (!m_query->next()) {
        if (isCancelled())
            fail(0, QStringLiteral("cancelled"));
        else if (m_query->lastError().type() != QSqlError::NoError)
            fail(RunDatabaseError, readTableNames() + QStringLiteral(": ") + databaseMessage(m_query->lastError()));
        m_finished = true;
        QMutexLocker lock(&m_cancelMutex);
        m_running = false;
        return false;
    }
    ++m_rowsFetched;
    if (!m_groupSelect.isEmpty()) {
        // A grouped row has its own columns (the keys, count(*), then a pair per aggregate), not
        // one per slot.
        values.resize(m_groupKinds.size());
        for (size_t i = 0; i < m_groupKinds.size(); ++i)
            values[i] = sourceValue(m_groupKinds[i], m_query->value(int(i)));
        return true;
    }
    if (values.size() != m_slots.size())
        values.resize(m_slots.size());
    for (size_t s = 0; s < m_slots.size(); ++s)
        values[s] = m_slotColumn[s] >= 0 ? sourceValue(m_kinds[s], m_query->value(int(s))) : FormulaValue::null(m_kinds[s]);
    return true;
}

void SqlRecordSource::cancel()
{
    // The flag is set before the lock, so the reading thread sees it even while this call waits
    // for the mutex.
    m_cancelled.store(true, std::memory_order_relaxed);
    QMutexLocker lock(&m_cancelMutex);
    // With no query running, the flag alone stops the next read.
    if (!m_running)
        return;
    // sqlite3_interrupt makes the running SQLite statement fail. PQcancel asks the PostgreSQL
    // server to cancel its current query and writes any failure text into message.
    if (m_sqliteHandle)
        sqlite3_interrupt(static_cast<sqlite3 *>(m_sqliteHandle));
    if (m_pgCancel) {
        char message[256];
        PQcancel(static_cast<PGcancel *>(m_pgCancel), message, int(sizeof message));
    }
}

} // namespace qv::pe
