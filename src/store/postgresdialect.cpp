/*
 * Maps the store's generic operations onto a PostgreSQL server. A location URI becomes a QPSQL
 * connection with libpq options. Server errors are sorted by SQLSTATE into lost connections,
 * refusals and readable write causes. The dialect also supplies column types, table-creation and
 * maintenance statements, and the value conversions that the shared SqlDialect::toDb and fromDb
 * call for Boolean, date and time-stamp fields.
 */
#include "postgresdialect.h"

#include "storeerror.h"
#include "tablelocks.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>

namespace qv {

QSqlDatabase PostgresDialect::addConnection(const QString &name, const StoreLocation &location, int) const
{
    // The location text is read as a URI. Its path, without the leading slash, names the database.
    const QUrl url(location.text());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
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
    // connect_timeout comes first, so a query item with the same key is added after it.
    QStringList options{QStringLiteral("connect_timeout=10")};
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // This item was already used as the host name above.
        if (key == u"host")
            continue;
        static const QRegularExpression plainKey(QStringLiteral("^[a-z_]+$"));
        // Options are joined with ';' below, so a ';' in a value would split it into a further
        // option. Keys are limited to lower-case letters and underscores.
        if (!plainKey.match(key).hasMatch() || value.contains(QLatin1Char(';')))
            throw StoreError(StoreErrorCode::CannotOpen, QStringLiteral("The connection option '%1' cannot be used").arg(key),
                             {location.displayText()});
        QString quotedValue = value;
        // Backslashes are doubled before quotes are escaped, so that the added backslashes are not
        // doubled again. For example, a'b becomes 'a\'b'.
        quotedValue.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        options << key + QStringLiteral("='") + quotedValue + QLatin1Char('\'');
    }
    db.setConnectOptions(options.join(QLatin1Char(';')));
    return db;
}

StoreError PostgresDialect::openFailure(const QSqlError &error, const StoreLocation &location) const
{
    return StoreError(StoreErrorCode::CannotOpen,
                      QStringLiteral("The internal database cannot be reached: %1").arg(error.text().trimmed()),
                      {location.displayText()});
}

QStringList PostgresDialect::connectionSetup() const
{
    return {};
}

std::unique_ptr<TableLocks> PostgresDialect::tableLocks(const StoreLocation &, BooleanStatement run) const
{
    return std::make_unique<AdvisoryTableLocks>(std::move(run));
}

SqlFailure PostgresDialect::classify(const QSqlError &error, const QSqlDriver *driver) const
{
    // libpq's connection pointer can be reached only when the driver's handle carries one of these
    // two type names. Otherwise no connection is seen, and the failure counts as lost.
    const QVariant handle = driver ? driver->handle() : QVariant();
    const bool isConnection = qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0;
    PGconn *connection = isConnection ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
    const QString state = error.nativeErrorCode(); // SQLSTATE: 08 connection, 57P0x server shut down
    if (!connection || PQstatus(connection) == CONNECTION_BAD || state.startsWith(QLatin1String("08")) || state == u"57P01"
        || state == u"57P02" || state == u"57P03")
        return SqlFailure::ConnectionLost;
    return SqlFailure::Refused;
}

QString PostgresDialect::writeFailureCause(const QSqlError &error) const
{
    const QString state = error.nativeErrorCode(); // SQLSTATE
    // These are standard PostgreSQL SQLSTATEs. Class 58 is a system error, such as a failed file
    // operation. Any other code gives an empty text.
    if (state == u"53100")
        return QStringLiteral("the database server's disk is full");
    if (state == u"25006")
        return QStringLiteral("the database is read-only");
    if (state == u"53200")
        return QStringLiteral("the database server is out of memory");
    if (state.startsWith(QLatin1String("58")))
        return QStringLiteral("the database server could not write its files");
    return QString();
}

QString PostgresDialect::columnDefinition(const FieldDef &field) const
{
    const QString name = quoted(field.name);
    switch (field.type) {
    case FieldType::Text:
        // Text is never NULL: an empty text and a missing one are the same. "C"
        // compares bytes, as SQLite does, whatever the server's locale.
        return QStringLiteral("%1 varchar(%2) COLLATE \"C\" NOT NULL DEFAULT ''").arg(name).arg(field.size);
    case FieldType::Memo: return QStringLiteral("%1 text COLLATE \"C\" NOT NULL DEFAULT ''").arg(name);
    case FieldType::Short: return QStringLiteral("%1 smallint").arg(name);
    case FieldType::Long: return QStringLiteral("%1 integer").arg(name);
    case FieldType::Counter:
        // Never reused: the identity's sequence keeps the highest number ever given.
        return QStringLiteral("%1 integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY").arg(name);
    case FieldType::Date: return QStringLiteral("%1 date").arg(name);
    // The column keeps milliseconds, matching the .zzz that formatTimestamp writes.
    case FieldType::Timestamp: return QStringLiteral("%1 timestamp(3)").arg(name);
    case FieldType::Boolean: return QStringLiteral("%1 boolean").arg(name);
    }
    // This is reached only for a value outside the enumeration, and it yields a column with no
    // type.
    return name;
}

QString PostgresDialect::beginTableCreation() const
{
    return QStringLiteral("BEGIN");
}

QString PostgresDialect::tableCreationLock() const
{
    // Held to the end of the transaction: a second process waits until the first has committed.
    return QStringLiteral("SELECT pg_advisory_xact_lock(%1, 0)").arg(AdvisoryTableLocks::kKeyClass);
}

QString PostgresDialect::tableExistsQuery(const QString &name) const
{
    // The name is double-quoted inside the literal, so to_regclass keeps its case and spaces, as
    // in '"User Name"'. It returns NULL rather than failing when the table is missing.
    return QStringLiteral("SELECT to_regclass(%1) IS NOT NULL").arg(literal(quoted(name)));
}

QString PostgresDialect::packStatement(const QString &table) const
{
    // VACUUM FULL rewrites the whole table under an exclusive lock, and PostgreSQL refuses to run
    // it inside a transaction block.
    return QStringLiteral("VACUUM FULL %1").arg(quoted(table));
}

QString PostgresDialect::reindexStatement(const QString &table) const
{
    return QStringLiteral("REINDEX TABLE %1").arg(quoted(table));
}

QString PostgresDialect::integrityCheckStatement() const
{
    return QString(); // the server keeps its own files sound
}

QVariant PostgresDialect::storedValue(FieldType, const QVariant &value) const
{
    // toDb has already handled text, NULL and time stamps, so other values go to the driver
    // unchanged.
    return value;
}

QVariant PostgresDialect::readValue(FieldType type, const QVariant &value) const
{
    switch (type) {
    // Only Boolean, Date and Timestamp reach this point from fromDb, so the default branch handles
    // time stamps.
    case FieldType::Boolean: return value.toBool();
    case FieldType::Date: return value.toDate();
    default: {
        // Read back as the wall-clock time it was written as, in no zone.
        const QDateTime dt = value.toDateTime();
        // Rebuilding from the date and time alone drops any zone or offset the driver attached, so
        // the value is local time with the same clock reading.
        return QDateTime(dt.date(), dt.time());
    }
    }
}

} // namespace qv
