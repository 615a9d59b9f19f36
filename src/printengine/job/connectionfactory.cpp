/*
 * Builds and opens a named Qt SQL connection for one report table, and checks that the table's
 * rows can be queried. The constructor picks the driver from the table's location. It fills host,
 * database, user and password from the first non-empty logon, session or location value, opens the
 * connection, and keeps any failure text in m_error. The destructor closes the handle and removes
 * the named connection. sourceQuery gives the SQL for the rows, and checkSource wraps it in a
 * "WHERE 1=0" probe that reads no rows.
 */
#include "printengine/job/connectionfactory.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace qv::pe {

namespace {

QString uniqueConnectionName()
{
    // Static and atomic, so names stay distinct across instances and threads.
    static QAtomicInt counter;
    // fetchAndAddRelaxed returns the old value, so the first call gives "qv.pe.table.1".
    return QStringLiteral("qv.pe.table.%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString firstNonEmpty(std::initializer_list<QString> texts)
{
    // The first text, in list order, that is not empty; an empty string when all are.
    for (const QString &t : texts)
        if (!t.isEmpty())
            return t;
    return {};
}

QString withoutTrailingSemicolons(QString sql)
{
    sql = sql.trimmed();
    // Drops every trailing semicolon, trimming in between: "SELECT 1 ; ;" becomes "SELECT 1",
    // which can then be nested in a sub-select.
    while (sql.endsWith(QLatin1Char(';')))
        sql = sql.chopped(1).trimmed();
    return sql;
}

} // namespace

TableConnection::TableConnection(const ReportTable &table, int timeoutSeconds)
    : m_table(table)
    , m_name(uniqueConnectionName())
{
    const TableLocation &loc = table.location;
    if (loc.kind == TableLocation::Kind::SqliteFile) {
        // Rejected before addDatabase, so no connection is registered; m_db stays invalid and the
        // destructor skips removeDatabase.
        if (loc.file.isEmpty() || !QFileInfo(loc.file).isFile()) {
            m_error = QStringLiteral("The database file %1 does not exist").arg(loc.file);
            return;
        }
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(loc.file);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    } else {
        if (!QSqlDatabase::isDriverAvailable(loc.driver)) {
            m_error = QStringLiteral("The database driver %1 is not available").arg(loc.driver);
            return;
        }
        m_db = QSqlDatabase::addDatabase(loc.driver, m_name);
        m_db.setHostName(firstNonEmpty({table.logon.server, loc.host}));
        // A negative port leaves the driver's default.
        if (loc.port >= 0)
            m_db.setPort(loc.port);
        m_db.setDatabaseName(firstNonEmpty({table.logon.database, loc.database}));
        m_db.setUserName(firstNonEmpty({table.logon.user, table.session.user, loc.user}));
        // Unlike the user, the password has no location fallback.
        m_db.setPassword(firstNonEmpty({table.logon.password, table.session.password}));
        QString options = loc.options;
        // Only QPSQL gets a timeout: options "sslmode=require" become
        // "sslmode=require;connect_timeout=5" with the default of 5 seconds.
        if (loc.driver == QLatin1String("QPSQL") && !options.contains(QLatin1String("connect_timeout"))) {
            if (!options.isEmpty())
                options += QLatin1Char(';');
            options += QStringLiteral("connect_timeout=%1").arg(timeoutSeconds);
        }
        m_db.setConnectOptions(options);
    }
    m_open = m_db.open();
    if (!m_open) {
        m_error = m_db.lastError().text();
        // When the driver gives blank error text, a message naming the location is used instead.
        if (m_error.trimmed().isEmpty())
            m_error = QStringLiteral("Cannot open the database %1").arg(loc.text());
    }
}

TableConnection::~TableConnection()
{
    // isValid is false when the constructor returned before addDatabase, so no connection named
    // m_name exists.
    const bool added = m_db.isValid();
    m_db.close();
    // Releasing this handle first means removeDatabase finds no QSqlDatabase still referring to
    // the connection.
    m_db = QSqlDatabase();
    if (added)
        QSqlDatabase::removeDatabase(m_name);
}

QString TableConnection::sourceQuery() const
{
    return sourceQuery(m_table, m_db);
}

QString TableConnection::sourceQuery(const ReportTable &table, const QSqlDatabase &db)
{
    const TableLocation &loc = table.location;
    if (!loc.query.trimmed().isEmpty())
        return withoutTrailingSemicolons(loc.query);
    // Without a driver the table name goes into the SQL unquoted.
    const QString name = db.driver() ? db.driver()->escapeIdentifier(loc.table, QSqlDriver::TableName) : loc.table;
    return QStringLiteral("SELECT * FROM ") + name;
}

bool TableConnection::checkSource()
{
    if (!m_open)
        return false;
    const TableLocation &loc = m_table.location;
    QString sql;
    if (!loc.query.trimmed().isEmpty()) {
        // The query becomes a derived table aliased qv_source. WHERE 1=0 returns no rows, but the
        // database still has to parse the query and resolve its columns.
        sql = QStringLiteral("SELECT * FROM (") + sourceQuery() + QStringLiteral(") qv_source WHERE 1=0");
    } else {
        if (loc.table.isEmpty()) {
            m_error = QStringLiteral("The table %1 names no database table or query").arg(m_table.name);
            return false;
        }
        // A name found case-insensitively in the table list is enough; otherwise the probe can
        // still accept names tables() does not list.
        if (m_db.tables().contains(loc.table, Qt::CaseInsensitive))
            return true;
        sql = sourceQuery() + QStringLiteral(" WHERE 1=0");
    }
    QSqlQuery query(m_db);
    // When prepare or exec fails, the query's error text becomes m_error.
    if (query.prepare(sql) && query.exec())
        return true;
    m_error = query.lastError().text();
    if (m_error.trimmed().isEmpty())
        m_error = QStringLiteral("The query of table %1 cannot run").arg(m_table.name);
    return false;
}

} // namespace qv::pe
