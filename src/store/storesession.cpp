#include "storesession.h"

#include "schema.h"
#include "storeerror.h"
#include "tablelocks.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtDebug>

#include <atomic>
#include <cstdio>

#include <libpq-fe.h>

namespace qv {

namespace {

std::atomic<int> g_sessionCount{0};

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kTimestampFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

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
    return m_passwordCallback ? m_passwordCallback(table) : QString();
}

QSqlDatabase StoreSession::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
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

void StoreSession::open(const StoreLocation &location)
{
    close();
    if (!location.isValid())
        throw StoreError(StoreErrorCode::NotConfigured, QStringLiteral("No internal data location was given"));
    m_location = location;
    connect();
    m_open = true;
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
        QSqlDatabase old = database();
        if (old.isValid())
            old.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    QSqlDatabase db;
    if (isPostgres()) {
        const QUrl url(m_location.text());
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        QUrlQuery query(url);
        QString host = url.host();
        if (query.hasQueryItem(QStringLiteral("host"))) // a socket folder
            host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        db.setHostName(host);
        if (url.port() > 0)
            db.setPort(url.port());
        db.setUserName(url.userName(QUrl::FullyDecoded));
        db.setPassword(url.password(QUrl::FullyDecoded)); // empty: libpq reads the user's password file
        db.setDatabaseName(url.path(QUrl::FullyDecoded).mid(1));
        QStringList options{QStringLiteral("connect_timeout=10")};
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (key == u"host")
                continue;
            static const QRegularExpression plainKey(QStringLiteral("^[a-z_]+$"));
            if (!plainKey.match(key).hasMatch() || value.contains(QLatin1Char(';')))
                throw StoreError(StoreErrorCode::CannotOpen,
                                 QStringLiteral("The connection option '%1' cannot be used").arg(key), {m_location.displayText()});
            QString quoted = value;
            quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
            options << key + QStringLiteral("='") + quoted + QLatin1Char('\'');
        }
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (!db.open())
            throw StoreError(StoreErrorCode::CannotOpen,
                             QStringLiteral("The internal database cannot be reached: %1").arg(db.lastError().text().trimmed()),
                             {m_location.displayText()});
        m_locks = std::make_unique<AdvisoryTableLocks>([this](const QString &sql) {
            QSqlQuery q(database());
            if (!q.exec(sql))
                fail(q.lastError(), QStringLiteral("Lock"), QString(), sql); // a failure is not a refusal
            return q.next() && (q.value(0).toBool() || q.value(0).isNull());
        });
    } else {
        const QString dir = m_location.text();
        if (!QFileInfo(dir).isDir())
            throw StoreError(StoreErrorCode::CannotOpen, QStringLiteral("The internal data folder does not exist"), {dir});
        QString fsName;
        if (isOnNetworkFileSystem(dir, &fsName))
            qWarning().noquote() << "The internal data folder" << dir << "is on a network file system (" + fsName
                                        + "): an SQLite database there can be damaged; use a PostgreSQL server for "
                                          "workstations that share data";
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_location.sqliteFile());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyWaitMs));
        if (!db.open())
            throw StoreError(StoreErrorCode::CannotOpen,
                             QStringLiteral("The internal database cannot be opened: %1").arg(db.lastError().text()),
                             {m_location.sqliteFile()});
        QSqlQuery pragma(db);
        // WAL lets readers and one writer work at once; a kill mid-write loses nothing committed.
        for (const char *sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=OFF"}) {
            if (!pragma.exec(QString::fromLatin1(sql)))
                fail(pragma.lastError(), QStringLiteral("Open"), QString(), QString::fromLatin1(sql));
        }
        m_locks = std::make_unique<FileTableLocks>(dir);
    }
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
    if (!m_broken)
        return;
    // Made again at the next operation after a loss; the locks this process held go with it.
    QSqlDatabase db = database();
    db.close();
    if (!db.open())
        throw StoreError(StoreErrorCode::CannotOpen,
                         QStringLiteral("The internal database cannot be reached: %1").arg(db.lastError().text().trimmed()),
                         {m_location.displayText()});
    m_broken = false;
    ++m_generation;
    // The locks went with the old connection; another process may have taken a table meanwhile.
    const QStringList lost = m_locks->reacquireAll();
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
        execSql(isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("CreateTables"));
        try {
            if (isPostgres())
                execSql(QStringLiteral("SELECT pg_advisory_xact_lock(5395276, 0)"), QStringLiteral("CreateTables"));
            QSqlQuery probe(db);
            const QString exists = isPostgres()
                                       ? QStringLiteral("SELECT to_regclass('%1') IS NOT NULL").arg(Schema::quoted(Schema::versionTable()))
                                       : QStringLiteral("SELECT count(*) > 0 FROM sqlite_master WHERE name = '%1'").arg(Schema::versionTable());
            if (!probe.exec(exists) || !probe.next())
                fail(probe.lastError(), QStringLiteral("CreateTables"), QString(), exists);
            const bool made = probe.value(0).toBool();
            probe.finish();
            if (!made) {
                for (const QString &sql : Schema::createAllStatements(isPostgres()))
                    execSql(sql, QStringLiteral("CreateTables"));
            }
            execSql(QStringLiteral("COMMIT"), QStringLiteral("CreateTables"));
        } catch (...) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        qInfo().noquote() << "made the internal tables in" << m_location.displayText();
        return;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT max(version) FROM %1").arg(Schema::quoted(Schema::versionTable()))) || !query.next())
        fail(query.lastError(), QStringLiteral("SchemaVersion"), Schema::versionTable(), query.lastQuery());
    const int version = query.value(0).toInt();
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
    ensureConnected();
    StoreCheck result;
    QSqlDatabase db = database();
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT max(version) FROM %1").arg(Schema::quoted(Schema::versionTable()))) && query.next())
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
        if (!count.exec(QStringLiteral("SELECT count(*) FROM %1").arg(Schema::quoted(t->sqlName))))
            result.problems << QStringLiteral("table %1 cannot be read: %2").arg(t->sqlName, count.lastError().text());
    }
    if (!isPostgres()) {
        QSqlQuery integrity(db);
        if (!integrity.exec(QStringLiteral("PRAGMA integrity_check"))) {
            result.problems << QStringLiteral("integrity check failed: %1").arg(integrity.lastError().text());
        } else {
            while (integrity.next()) {
                const QString line = integrity.value(0).toString();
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
    m_locks->acquireExclusive(table.sqlName);
    try {
        if (isPostgres())
            execSql(QStringLiteral("VACUUM FULL %1").arg(Schema::quoted(table.sqlName)), QStringLiteral("Pack"), table.fileName);
        else
            execSql(QStringLiteral("VACUUM"), QStringLiteral("Pack"), table.fileName); // the file holds every table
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
        execSql(isPostgres() ? QStringLiteral("REINDEX TABLE %1").arg(Schema::quoted(table.sqlName))
                             : QStringLiteral("REINDEX %1").arg(Schema::quoted(table.sqlName)),
                QStringLiteral("Reindex"), table.fileName);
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

void StoreSession::execSql(const QString &sql, const QString &operation, const QString &table)
{
    ensureConnected();
    QSqlQuery query(database());
    if (!query.exec(sql))
        fail(query.lastError(), operation, table, sql);
}

void StoreSession::fail(const QSqlError &error, const QString &operation, const QString &table, const QString &sql)
{
    const QStringList context{table.isEmpty() ? QString() : QStringLiteral("Table: %1").arg(table),
                              QStringLiteral("Operation: %1").arg(operation), m_location.displayText()};
    const QString text = error.text().trimmed();
    if (isPostgres() && m_open) {
        // A statement that fails because the server went away: say so once, and
        // connect again at the next operation.
        const QVariant handle = database().driver()->handle();
        const bool isConnection = qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0;
        PGconn *connection = isConnection ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
        const QString state = error.nativeErrorCode(); // SQLSTATE: 08 connection, 57P0x server shut down
        if (!connection || PQstatus(connection) == CONNECTION_BAD || state.startsWith(QLatin1String("08"))
            || state == u"57P01" || state == u"57P02" || state == u"57P03") {
            m_broken = true;
            ++m_generation; // statements prepared on the old connection are done with
            throw StoreError(StoreErrorCode::ConnectionLost,
                             QStringLiteral("The connection to the database server was lost: %1").arg(text), context);
        }
    }
    if (!isPostgres() && (error.nativeErrorCode() == u"5" || error.nativeErrorCode() == u"6"))
        throw StoreError(StoreErrorCode::Busy,
                         QStringLiteral("The internal database stayed busy for %1 ms: %2").arg(m_busyWaitMs).arg(text),
                         context);
    qWarning().noquote() << "store error in" << operation << (table.isEmpty() ? QString() : table) << ":" << text
                         << "; statement:" << sql;
    throw StoreError(StoreErrorCode::Sql, text.isEmpty() ? QStringLiteral("The database refused the operation") : text, context);
}

QVariant StoreSession::toDb(FieldType type, const QVariant &value) const
{
    if (type == FieldType::Text || type == FieldType::Memo) {
        // Never NULL in a text field: the drivers bind a null QString as NULL.
        const QString text = value.toString();
        return text.isNull() ? QStringLiteral("") : text;
    }
    if (!value.isValid() || value.isNull())
        return QVariant(); // both drivers take an invalid value as NULL
    if (type == FieldType::Timestamp) {
        if (value.typeId() == QMetaType::QString)
            return value; // already in the stored form
        // A wall-clock time, the same on every workstation: never converted to UTC
        // (the server's driver would shift it by the workstation's zone).
        return formatTimestamp(value.toDateTime());
    }
    if (isPostgres())
        return value;
    switch (type) {
    case FieldType::Date: return value.toDate().toString(kDateFormat);
    case FieldType::Boolean: return value.toBool() ? 1 : 0;
    default: return value;
    }
}

QVariant StoreSession::fromDb(FieldType type, const QVariant &value) const
{
    if (value.isNull()) {
        if (type == FieldType::Text || type == FieldType::Memo)
            return QString();
        return QVariant();
    }
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo: return value.toString();
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Counter: return value.toInt();
    case FieldType::Boolean: return isPostgres() ? value.toBool() : value.toInt() != 0;
    case FieldType::Date: return isPostgres() ? value.toDate() : QDate::fromString(value.toString(), kDateFormat);
    case FieldType::Timestamp: {
        if (isPostgres()) {
            const QDateTime dt = value.toDateTime();
            return QDateTime(dt.date(), dt.time());
        }
        return value.toString(); // turned into a date and time when read (TableCursor::typedValue)
    }
    }
    return value;
}

QString StoreSession::formatTimestamp(const QDateTime &when)
{
    if (!when.isValid())
        return QString();
    // Written by hand, like parseTimestamp: the general formatter is slow on local times.
    const QDateTime local = when.timeSpec() == Qt::LocalTime ? when : when.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                  t.second(), t.msec());
    return QString::fromLatin1(text);
}

QDateTime StoreSession::parseTimestamp(const QString &text)
{
    // The fixed stored form is read by hand: QDateTime::fromString is slow here.
    if (text.size() == 23 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' && text[13] == u':'
        && text[16] == u':' && text[19] == u'.') {
        const auto number = [&](int from, int length) {
            int n = 0;
            for (int i = from; i < from + length; ++i) {
                const int digit = text[i].unicode() - u'0';
                if (digit < 0 || digit > 9)
                    return -1;
                n = n * 10 + digit;
            }
            return n;
        };
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QVariant StoreSession::bindValue(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::QDate: return toDb(FieldType::Date, value);
    case QMetaType::QDateTime: return toDb(FieldType::Timestamp, value);
    case QMetaType::Bool: return toDb(FieldType::Boolean, value);
    default: return value;
    }
}

} // namespace qv
