/*
 * Owns one named Qt SQL connection together with the dialect and table locks that belong to it,
 * and turns statement failures into StoreErrors through fail(). open connects and then makes or
 * checks the internal tables. prepare, execSql and the maintenance calls first run
 * ensureConnected, which reopens the connection after a loss and takes the table locks back.
 * m_generation and m_lockEpoch are counted up whenever the connection is replaced or dropped.
 */
#include "storesession.h"

#include "schema.h"
#include "sqldialect.h"
#include "storeerror.h"
#include "tablelocks.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QtDebug>

#include <atomic>

namespace qv {

namespace {

// Numbers sessions made in this process so each one gets its own connection name, since
// QSqlDatabase looks connections up by name; it is atomic so sessions made on different threads
// never share a number.
std::atomic<int> g_sessionCount{0};

} // namespace

StoreSession::StoreSession()
    : m_connectionName(QStringLiteral("qv-store-%1").arg(++g_sessionCount))
{}

StoreSession::~StoreSession()
{
    close();
}

QString StoreSession::tablePassword(const QString &table) const
{
    // Without a callback, every table gets an empty password.
    return m_passwordCallback ? m_passwordCallback(table) : QString();
}

QSqlDatabase StoreSession::database() const
{
    // Passing false looks the connection up without opening it, so a closed one stays closed and a
    // removed one comes back invalid.
    return QSqlDatabase::database(m_connectionName, false);
}

const SqlDialect &StoreSession::dialect() const
{
    if (!m_dialect)
        throw StoreError(StoreErrorCode::NotOpen, QStringLiteral("The store session is not open"));
    return *m_dialect;
}

void StoreSession::openInternal()
{
    StoreLocation location;
    QString error;
    if (!StoreAliases::lookup(StoreAliases::internalDataAlias(), &location, &error))
        throw StoreError(StoreErrorCode::NotConfigured, QStringLiteral("The internal data location is not set: %1").arg(error),
                         {QStringLiteral("Set it with: quorvelctl data set-location LOCATION")});
    open(location);
}

void StoreSession::openAsIs(const StoreLocation &location)
{
    close();
    if (!location.isValid())
        throw StoreError(StoreErrorCode::NotConfigured, QStringLiteral("No internal data location was given"));
    m_location = location;
    m_dialect = SqlDialect::create(location.kind());
    connect();
    // m_open is set only after connect returns, so a throwing connect leaves the session marked
    // closed by the close() above.
    m_open = true;
}

void StoreSession::open(const StoreLocation &location)
{
    openAsIs(location);
    // Any failure while making or checking the tables closes the connection again, so open either
    // succeeds fully or leaves nothing open.
    try {
        ensureSchema();
    } catch (...) {
        close();
        throw;
    }
}

void StoreSession::connect()
{
    {
        // The inner braces end this handle before removeDatabase, which expects no live
        // QSqlDatabase copies of the connection.
        QSqlDatabase old = database();
        if (old.isValid())
            old.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    QSqlDatabase db = m_dialect->addConnection(m_connectionName, m_location, m_busyWaitMs);
    // An open failure uses the dialect's error rather than fail(), since no statement ran.
    if (!db.open())
        throw m_dialect->openFailure(db.lastError(), m_location);
    for (const QString &sql : m_dialect->connectionSetup()) {
        QSqlQuery setup(db);
        if (!setup.exec(sql))
            fail(setup.lastError(), QStringLiteral("Open"), QString(), sql);
    }
    // The callback runs on whatever connection is current when it is called and counts a null
    // first value as granted; a statement error throws through fail() instead of returning false.
    m_locks = m_dialect->tableLocks(m_location, [this](const QString &sql) {
        QSqlQuery q(database());
        if (!q.exec(sql))
            fail(q.lastError(), QStringLiteral("Lock"), QString(), sql); // a failure is not a refusal
        return q.next() && (q.value(0).toBool() || q.value(0).isNull());
    });
    ++m_generation;
    ++m_lockEpoch;
    m_broken = false;
}

void StoreSession::close()
{
    m_locks.reset();
    {
        QSqlDatabase db = database();
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_open = false;
    m_broken = false;
    ++m_generation;
    ++m_lockEpoch;
}

void StoreSession::ensureConnected()
{
    if (!m_open)
        throw StoreError(StoreErrorCode::NotOpen, QStringLiteral("The store session is not open"));
    // A healthy connection is left as it is; only a session marked broken by fail() reconnects
    // here.
    if (!m_broken)
        return;
    // Made again at the next operation after a loss; the locks this process held go with it.
    QSqlDatabase db = database();
    // The same named connection is closed and opened again, keeping its connect options;
    // connectionSetup is not run again.
    db.close();
    if (!db.open())
        throw m_dialect->openFailure(db.lastError(), m_location);
    m_broken = false;
    ++m_generation;
    // The locks went with the old connection; another process may have taken a table meanwhile.
    const QStringList lost = m_locks->reacquireAll();
    // If another process took any of the tables meanwhile, the session stays connected, but the
    // caller gets TableInUse naming them.
    if (!lost.isEmpty())
        throw StoreError(StoreErrorCode::TableInUse,
                         QStringLiteral("After the connection was made again, another copy of the program holds %1")
                             .arg(lost.join(QStringLiteral(", "))),
                         {m_location.displayText()});
}

void StoreSession::ensureSchema()
{
    QSqlDatabase db = database();
    const QStringList tables = db.tables();
    const auto has = [&](const QString &name) { return tables.contains(name); };
    // Without the version table the database is either brand new or not ours, and any internal
    // table already present means the latter.
    if (!has(Schema::versionTable())) {
        bool anyTable = false;
        for (const TableDef *t : InternalTables::all())
            anyTable |= has(t->sqlName);
        if (anyTable)
            throw StoreError(StoreErrorCode::SchemaMissing,
                             QStringLiteral("The internal database holds tables but no schema version"),
                             {m_location.displayText()});
        // First use: make the tables. Another process may be doing the same; the
        // transaction (and the version table made inside it) lets one of them win.
        execSql(m_dialect->beginTableCreation(), QStringLiteral("CreateTables"));
        try {
            if (const QString lock = m_dialect->tableCreationLock(); !lock.isEmpty())
                execSql(lock, QStringLiteral("CreateTables"));
            QSqlQuery probe(db);
            // The check is repeated inside the transaction. A process that waited for another's
            // creation then finds the version table and skips the CREATE statements: if two
            // workstations start together, the second blocks at the begin statement, then sees
            // made as true and only commits.
            const QString exists = m_dialect->tableExistsQuery(Schema::versionTable());
            if (!probe.exec(exists) || !probe.next())
                fail(probe.lastError(), QStringLiteral("CreateTables"), QString(), exists);
            const bool made = probe.value(0).toBool();
            // finish releases the probe's result before the CREATE statements and COMMIT run on
            // the same connection.
            probe.finish();
            if (!made) {
                for (const QString &sql : Schema::createAllStatements(*m_dialect))
                    execSql(sql, QStringLiteral("CreateTables"));
            }
            execSql(QStringLiteral("COMMIT"), QStringLiteral("CreateTables"));
        } catch (...) {
            // The rollback's own result is ignored so that the original exception is the one
            // rethrown.
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        qInfo().noquote() << "made the internal tables in" << m_location.displayText();
        return;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT max(version) FROM %1").arg(SqlDialect::quoted(Schema::versionTable()))) || !query.next())
        fail(query.lastError(), QStringLiteral("SchemaVersion"), Schema::versionTable(), query.lastQuery());
    const int version = query.value(0).toInt();
    // Only a version above the known one is refused; an equal or older version opens.
    if (version > Schema::kCurrentVersion)
        throw StoreError(StoreErrorCode::SchemaTooNew,
                         QStringLiteral("The internal database was made by a newer release (schema %1, this release knows %2)")
                             .arg(version)
                             .arg(Schema::kCurrentVersion),
                         {m_location.displayText()});
    // Schema 1 is the first: nothing to migrate yet.
}

StoreCheck StoreSession::check()
{
    // Problems are collected rather than thrown, so one run reports every missing table and field;
    // only ensureConnected can throw here.
    ensureConnected();
    StoreCheck result;
    QSqlDatabase db = database();
    QSqlQuery query(db);
    // A null maximum, as from an empty version table, counts as no schema version.
    if (query.exec(QStringLiteral("SELECT max(version) FROM %1").arg(SqlDialect::quoted(Schema::versionTable()))) && query.next()
        && !query.value(0).isNull())
        result.schemaVersion = query.value(0).toInt();
    else
        result.problems << QStringLiteral("no schema version");
    const QStringList tables = db.tables();
    for (const TableDef *t : InternalTables::all()) {
        if (!tables.contains(t->sqlName)) {
            result.problems << QStringLiteral("table %1 (%2) is missing").arg(t->sqlName, t->fileName);
            continue;
        }
        const QSqlRecord record = db.record(t->sqlName);
        for (const FieldDef &f : t->fields) {
            if (record.indexOf(f.name) < 0)
                result.problems << QStringLiteral("table %1 has no field \"%2\"").arg(t->sqlName, f.name);
        }
        QSqlQuery count(db);
        // A count(*) that fails marks the table unreadable even when all its fields are present.
        if (!count.exec(QStringLiteral("SELECT count(*) FROM %1").arg(SqlDialect::quoted(t->sqlName))))
            result.problems << QStringLiteral("table %1 cannot be read: %2").arg(t->sqlName, count.lastError().text());
    }
    if (const QString integritySql = m_dialect->integrityCheckStatement(); !integritySql.isEmpty()) {
        QSqlQuery integrity(db);
        if (!integrity.exec(integritySql)) {
            result.problems << QStringLiteral("integrity check failed: %1").arg(integrity.lastError().text());
        } else {
            while (integrity.next()) {
                const QString line = integrity.value(0).toString();
                // Every row other than "ok" is reported as a fault; an empty result adds nothing.
                if (line != u"ok")
                    result.problems << QStringLiteral("integrity: %1").arg(line);
            }
        }
    }
    return result;
}

void StoreSession::pack(const TableDef &table)
{
    ensureConnected();
    // The table is held exclusively for the statement and released on both the normal path and the
    // throwing one.
    m_locks->acquireExclusive(table.sqlName);
    try {
        execSql(m_dialect->packStatement(table.sqlName), QStringLiteral("Pack"), table.fileName);
    } catch (...) {
        m_locks->releaseExclusive(table.sqlName);
        throw;
    }
    m_locks->releaseExclusive(table.sqlName);
}

void StoreSession::reindex(const TableDef &table)
{
    ensureConnected();
    m_locks->acquireExclusive(table.sqlName);
    try {
        execSql(m_dialect->reindexStatement(table.sqlName), QStringLiteral("Reindex"), table.fileName);
    } catch (...) {
        m_locks->releaseExclusive(table.sqlName);
        throw;
    }
    m_locks->releaseExclusive(table.sqlName);
}

QSqlQuery StoreSession::prepare(const QString &sql, const QString &operation)
{
    ensureConnected();
    QSqlQuery query(database());
    // Forward-only, so the driver need not keep rows already stepped past.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query.lastError(), operation, QString(), sql);
    return query;
}

void StoreSession::exec(QSqlQuery &query, const QString &operation, const QString &table)
{
    if (!query.exec())
        fail(query.lastError(), operation, table, query.lastQuery());
}

void StoreSession::finishWrite(QSqlQuery &query, const QString &operation, const QString &table)
{
    // Stepping through every row before reading the error lets a failure that appears while
    // fetching, not at exec, be reported too.
    while (query.next()) {
    }
    const QSqlError error = query.lastError();
    query.finish();
    if (error.isValid())
        fail(error, operation, table, query.lastQuery());
}

void StoreSession::beginTransaction(const QString &beginSql)
{
    execSql(beginSql, QStringLiteral("Begin"));
    m_inTransaction = true;
}

void StoreSession::commitTransaction()
{
    m_inTransaction = false; // a failed commit is rolled back in fail()
    execSql(QStringLiteral("COMMIT"), QStringLiteral("Commit"));
}

void StoreSession::rollbackTransaction()
{
    m_inTransaction = false;
    // The result is not checked; there may be nothing left to roll back.
    QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
}

void StoreSession::execSql(const QString &sql, const QString &operation, const QString &table)
{
    ensureConnected();
    QSqlQuery query(database());
    if (!query.exec(sql))
        fail(query.lastError(), operation, table, sql);
}

void StoreSession::fail(const QSqlError &error, const QString &operation, const QString &table, const QString &sql)
{
    // An empty table gives a blank first line, which StoreError drops, so the context is either
    // operation and location, or table, operation and location.
    const QStringList context{table.isEmpty() ? QString() : QStringLiteral("Table: %1").arg(table),
                              QStringLiteral("Operation: %1").arg(operation), m_location.displayText()};
    const QString text = error.text().trimmed();
    if (!m_inTransaction && database().isOpen()) {
        // SQLite may keep the transaction of a statement whose commit failed (a
        // full disk) open; the next write would then only seem stored. Outside
        // beginTransaction no transaction of ours outlives a failure (making the
        // tables on first use rolls back on any), so what is open goes.
        QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
    }
    // Without a dialect, every failure is treated as a refusal.
    const SqlFailure failure = m_dialect ? m_dialect->classify(error, database().driver()) : SqlFailure::Refused;
    // A lost connection on a session that is not open falls through and is reported like a
    // refusal.
    if (failure == SqlFailure::ConnectionLost && m_open) {
        // A statement that fails because the server went away: say so once, and
        // connect again at the next operation.
        m_broken = true;
        ++m_generation; // statements prepared on the old connection are done with
        throw StoreError(StoreErrorCode::ConnectionLost,
                         QStringLiteral("The connection to the database server was lost: %1").arg(text), context);
    }
    if (failure == SqlFailure::Busy)
        throw StoreError(StoreErrorCode::Busy,
                         QStringLiteral("The internal database stayed busy for %1 ms: %2").arg(m_busyWaitMs).arg(text),
                         context);
    qWarning().noquote() << "store error in" << operation << (table.isEmpty() ? QString() : table) << ":" << text
                         << "; statement:" << sql;
    // The words are the database's text, or a stock sentence when it gave none; a cause found by
    // writeFailureCause goes in front. For example, SQLite code 13 gives "Nothing was stored: the
    // disk is full (…)" with the database's text in the brackets.
    const QString words = text.isEmpty() ? QStringLiteral("The database refused the operation") : text;
    const QString cause = m_dialect ? m_dialect->writeFailureCause(error) : QString();
    if (!cause.isEmpty())
        throw StoreError(StoreErrorCode::Sql, QStringLiteral("Nothing was stored: %1 (%2)").arg(cause, words), context);
    throw StoreError(StoreErrorCode::Sql, words, context);
}

} // namespace qv
