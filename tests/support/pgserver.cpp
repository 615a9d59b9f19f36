/*
 * Finds the test PostgreSQL server from a key=value info file, opens Qt SQL connections to it and
 * makes one scratch database per test. pgServer must fill a PgServer before openPg,
 * createScratchDatabase or uri can use it, and sharedScratchLocation chains these steps, or makes
 * a folder under scratchDir when postgres is false. Failures come back as an empty result with the
 * reason in the error out-parameter.
 */
#include "pgserver.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace qv::test {

QString PgServer::uri(const QString &database) const
{
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

bool pgServer(PgServer *server, QString *error)
{
    QFile file(QStringLiteral(QV_PG_INFO_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the test PostgreSQL server is not running (no %1: was the pgcluster.start "
                                "fixture run?)")
                     .arg(file.fileName());
        return false;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        // A result of -1 (no '=') or 0 (empty key) skips the line. Unknown keys are ignored, and a
        // repeated key keeps its last value.
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "host")
            server->host = value;
        else if (key == "port")
            server->port = value.toInt();
        else if (key == "user")
            server->user = value;
    }
    // toInt gives 0 for a port that does not parse, so a bad port fails here too. An empty user is
    // accepted.
    if (server->host.isEmpty() || server->port <= 0) {
        *error = QStringLiteral("%1 does not name a server").arg(file.fileName());
        return false;
    }
    return true;
}

QSqlDatabase openPg(const PgServer &server, const QString &database, const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setUserName(server.user);
    db.setDatabaseName(database);
    // The result of open is not checked here, so callers test isOpen.
    db.open();
    return db;
}

QString createScratchDatabase(const PgServer &server, QString *error)
{
    // A process id of 4321 and a draw of 123456 give "qv_test_4321_123456".
    const QString name = QStringLiteral("qv_test_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate() % 1000000);
    const QString connection = QStringLiteral("qv-admin-") + name;
    {
        // The block ends the handle and query before removeDatabase runs, because Qt expects no
        // live handles on a connection it removes.
        QSqlDatabase admin = openPg(server, QStringLiteral("postgres"), connection);
        if (!admin.isOpen()) {
            *error = admin.lastError().text();
        } else {
            QSqlQuery query(admin);
            if (!query.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name)))
                *error = query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    // Success is judged by *error staying empty, so the caller must pass it in empty.
    return error->isEmpty() ? name : QString();
}

QString sharedScratchLocation(bool postgres, QString *error)
{
    if (!postgres) {
        const QString folder = scratchDir() + QStringLiteral("/shared data");
        if (QDir().mkpath(folder))
            return folder;
        *error = QStringLiteral("cannot make %1").arg(folder);
        return {};
    }
    PgServer server;
    if (!pgServer(&server, error))
        return {};
    const QString database = createScratchDatabase(server, error);
    return database.isEmpty() ? QString() : server.uri(database);
}

} // namespace qv::test
