#include "sqlitedialect.h"

#include "storeerror.h"
#include "tablelocks.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

QSqlDatabase SqliteDialect::addConnection(const QString &name, const StoreLocation &location, int busyWaitMs) const
{
    const QString dir = location.text();
    if (!QFileInfo(dir).isDir())
        throw StoreError(StoreErrorCode::CannotOpen, QStringLiteral("The internal data folder does not exist"), {dir});
    QString fsName;
    if (isOnNetworkFileSystem(dir, &fsName))
        qWarning().noquote() << "The internal data folder" << dir << "is on a network file system (" + fsName
                                    + "): an SQLite database there can be damaged; use a PostgreSQL server for "
                                      "workstations that share data";
    makeDatabaseFile(location.sqliteFile());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(location.sqliteFile());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyWaitMs));
    return db;
}

void SqliteDialect::makeDatabaseFile(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0)
        return; // already there (made by another process, perhaps just now), or the open reports why not
    // Read and written by the workstations of the folder's group, by nobody else;
    // SQLite gives its side files (-wal, -shm, -journal) the mode and owner of this one.
    struct stat folder {};
    if (::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &folder) == 0
        && ::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0)
        qWarning().noquote() << "The internal database" << file << "cannot take the group of its folder:" << std::strerror(errno);
    if (::fchmod(fd, 0660) != 0)
        qWarning().noquote() << "The internal database" << file << "cannot be given mode 0660:" << std::strerror(errno);
    ::close(fd);
}

StoreError SqliteDialect::openFailure(const QSqlError &error, const StoreLocation &location) const
{
    return StoreError(StoreErrorCode::CannotOpen, QStringLiteral("The internal database cannot be opened: %1").arg(error.text()),
                      {location.sqliteFile()});
}

QStringList SqliteDialect::connectionSetup() const
{
    // WAL lets readers and one writer work at once; a kill mid-write loses nothing committed.
    return {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
            QStringLiteral("PRAGMA foreign_keys=OFF")};
}

std::unique_ptr<TableLocks> SqliteDialect::tableLocks(const StoreLocation &location, BooleanStatement) const
{
    return std::make_unique<FileTableLocks>(location.text());
}

SqlFailure SqliteDialect::classify(const QSqlError &error, const QSqlDriver *) const
{
    // SQLITE_BUSY and SQLITE_LOCKED: still held by another connection when the busy wait ran out.
    const QString code = error.nativeErrorCode();
    return code == u"5" || code == u"6" ? SqlFailure::Busy : SqlFailure::Refused;
}

QString SqliteDialect::writeFailureCause(const QSqlError &error) const
{
    // The primary result code (the low byte, should an extended one come through).
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber) & 0xff;
    if (!isNumber)
        return QString();
    switch (code) {
    case 13: return QStringLiteral("the disk is full");                                // SQLITE_FULL
    case 8: return QStringLiteral("the data folder is read-only");                     // SQLITE_READONLY
    case 14: return QStringLiteral("the database file cannot be opened for writing"); // SQLITE_CANTOPEN
    case 10: return QStringLiteral("the disk could not be written");                   // SQLITE_IOERR
    default: return QString();
    }
}

QString SqliteDialect::columnDefinition(const FieldDef &field) const
{
    const QString name = quoted(field.name);
    switch (field.type) {
    case FieldType::Text:
        // Text is never NULL: an empty text and a missing one are the same.
        return QStringLiteral("%1 TEXT NOT NULL DEFAULT '' CHECK (length(%1) <= %2)").arg(name).arg(field.size);
    case FieldType::Memo: return QStringLiteral("%1 TEXT NOT NULL DEFAULT ''").arg(name);
    case FieldType::Short: return QStringLiteral("%1 INTEGER CHECK (%1 BETWEEN -32768 AND 32767)").arg(name);
    case FieldType::Long: return QStringLiteral("%1 INTEGER").arg(name);
    case FieldType::Counter:
        // Never reused: AUTOINCREMENT keeps the highest number ever given, where a
        // plain INTEGER PRIMARY KEY would give the highest one again after a delete.
        return QStringLiteral("%1 INTEGER PRIMARY KEY AUTOINCREMENT").arg(name);
    case FieldType::Date:
    case FieldType::Timestamp: return QStringLiteral("%1 TEXT").arg(name);
    case FieldType::Boolean: return QStringLiteral("%1 INTEGER CHECK (%1 IN (0, 1))").arg(name);
    }
    return name;
}

QString SqliteDialect::beginTableCreation() const
{
    // IMMEDIATE takes the write lock at once: a second process waits here, not at its first CREATE.
    return QStringLiteral("BEGIN IMMEDIATE");
}

QString SqliteDialect::tableCreationLock() const
{
    return QString();
}

QString SqliteDialect::tableExistsQuery(const QString &name) const
{
    return QStringLiteral("SELECT count(*) > 0 FROM sqlite_master WHERE name = %1").arg(literal(name));
}

QString SqliteDialect::packStatement(const QString &) const
{
    return QStringLiteral("VACUUM"); // the file holds every table
}

QString SqliteDialect::reindexStatement(const QString &table) const
{
    return QStringLiteral("REINDEX %1").arg(quoted(table));
}

QString SqliteDialect::integrityCheckStatement() const
{
    return QStringLiteral("PRAGMA integrity_check");
}

QVariant SqliteDialect::storedValue(FieldType type, const QVariant &value) const
{
    switch (type) {
    case FieldType::Date: return value.toDate().toString(kDateFormat);
    case FieldType::Boolean: return value.toBool() ? 1 : 0;
    default: return value;
    }
}

QVariant SqliteDialect::readValue(FieldType type, const QVariant &value) const
{
    switch (type) {
    case FieldType::Boolean: return value.toInt() != 0;
    case FieldType::Date: return QDate::fromString(value.toString(), kDateFormat);
    default: return value.toString(); // a time stamp: turned into a date and time when read (TableCursor::typedValue)
    }
}

} // namespace qv
