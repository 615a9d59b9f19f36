#include "datalocation.h"

#include "passwordencoder.h"
#include "schema.h"
#include "sqldialect.h"
#include "sqlitedialect.h"
#include "storeerror.h"
#include "tablecursor.h"
#include "tablelocks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::DataLocation {

namespace {

const QString kBuildFolderPrefix = QStringLiteral(".quorvel-create-");

StoreError alreadyThere(const StoreLocation &location)
{
    return StoreError(StoreErrorCode::Sql, QStringLiteral("The location already holds an internal database"),
                      {location.displayText()});
}

StoreError creationRunning(const StoreLocation &location)
{
    return StoreError(StoreErrorCode::TableInUse,
                      QStringLiteral("Another copy of the program is making an internal database at this location"),
                      {location.displayText()});
}

// Runs a query that returns one boolean.
bool askBoolean(StoreSession &session, const QString &sql, const QString &operation)
{
    QSqlQuery query = session.prepare(sql, operation);
    session.exec(query, operation, QString());
    const bool answer = query.next() && query.value(0).toBool();
    query.finish();
    return answer;
}

void fillRows(StoreSession &session, bool demo)
{
    TableCursor access(session, InternalTables::access());
    access.open();
    access.insert();
    access[QStringLiteral("Access Group")].setString(adminGroup());
    access[QStringLiteral("Description")].setString(QStringLiteral("System administrators"));
    access[QStringLiteral("Max Password Days")].setInteger(60);
    access[QStringLiteral("Min Password Days")].setInteger(1);
    access[QStringLiteral("Max Current Logons")].setInteger(2);
    for (const char *right : {"View Users", "Manage Users", "Run Reports", "Manage Reports"})
        access[QString::fromLatin1(right)].setBoolean(true);
    access[QStringLiteral("Suspended")].setBoolean(false);
    access.post();
    if (!demo)
        return;
    TableCursor users(session, InternalTables::user());
    users.open();
    users.insert();
    users[QStringLiteral("User Name")].setString(demoUser());
    users[QStringLiteral("Password")].setString(PasswordEncoder::encode(demoPassword()));
    users[QStringLiteral("Access Group")].setString(adminGroup());
    users[QStringLiteral("Full Name")].setString(QStringLiteral("Demo Administrator"));
    users[QStringLiteral("Password Last Changed")].setDate(forcedChangeDate());
    users[QStringLiteral("Suspended")].setBoolean(false);
    users[QStringLiteral("Not Used")].setInteger(0);
    users.post();
}

// The tables and the delivered rows in one transaction: all of them or none.
// \a creationLock (when given) is tried first inside it: false means another
// creation holds it.
void build(StoreSession &session, const StoreLocation &shown, bool demo, const QString &creationLock)
{
    const SqlDialect &dialect = session.dialect();
    session.beginTransaction(dialect.beginTableCreation());
    try {
        if (!creationLock.isEmpty() && !askBoolean(session, creationLock, QStringLiteral("CreateTables")))
            throw creationRunning(shown);
        // Waits for a program that is making the tables on first use.
        if (const QString lock = dialect.tableCreationLock(); !lock.isEmpty())
            session.execSql(lock, QStringLiteral("CreateTables"));
        if (askBoolean(session, dialect.tableExistsQuery(Schema::versionTable()), QStringLiteral("CreateTables")))
            throw alreadyThere(shown);
        for (const QString &sql : Schema::createAllStatements(dialect))
            session.execSql(sql, QStringLiteral("CreateTables"));
        fillRows(session, demo);
        session.commitTransaction();
    } catch (...) {
        session.rollbackTransaction();
        throw;
    }
}

// An exclusive flock on the data folder for the time of one creation; freed
// when the process ends, however it ends.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder)
    {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            throw StoreError(StoreErrorCode::CannotOpen,
                             QStringLiteral("The internal data folder cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(errno))),
                             {folder});
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// SQLite: the database is made in a folder of its own inside the data folder,
// then linked into place under its real name, which fails rather than replace
// a database that is there. A killed creation leaves only that folder behind.
void createSqlite(const StoreLocation &location, bool demo)
{
    const QString folder = location.text();
    if (!QDir().mkpath(folder))
        throw StoreError(StoreErrorCode::CannotOpen, QStringLiteral("The folder cannot be made"), {folder});
    const FolderLock lock(folder);
    if (!lock.held())
        throw creationRunning(location);
    if (QFileInfo::exists(location.sqliteFile()))
        throw alreadyThere(location);

    // What earlier creations left behind when they were killed: none runs now.
    QDir dir(folder);
    for (const QString &left : dir.entryList({kBuildFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden))
        QDir(dir.filePath(left)).removeRecursively();

    const QString buildFolder = dir.filePath(kBuildFolderPrefix + QString::number(QCoreApplication::applicationPid()));
    if (!QDir().mkpath(buildFolder))
        throw StoreError(StoreErrorCode::CannotOpen, QStringLiteral("A folder to make the database in cannot be made"), {buildFolder});
    // The database takes the group of the folder it is made in: that of the data folder.
    struct stat target {};
    if (::stat(QFile::encodeName(folder).constData(), &target) == 0
        && ::chown(QFile::encodeName(buildFolder).constData(), static_cast<uid_t>(-1), target.st_gid) != 0)
        qWarning().noquote() << "The folder" << buildFolder << "cannot take the group of" << folder;
    const StoreLocation buildLocation = StoreLocation::parse(buildFolder);
    try {
        StoreSession session;
        session.openAsIs(buildLocation);
        build(session, location, demo, QString());
        // One self-contained file to move: the log is folded in and removed.
        session.execSql(QStringLiteral("PRAGMA journal_mode=DELETE"), QStringLiteral("CreateTables"));
        session.close();
        if (::link(QFile::encodeName(buildLocation.sqliteFile()).constData(), QFile::encodeName(location.sqliteFile()).constData()) != 0) {
            if (errno == EEXIST)
                throw alreadyThere(location);
            throw StoreError(StoreErrorCode::CannotOpen,
                             QStringLiteral("The database cannot be put in place: %1").arg(QString::fromLocal8Bit(std::strerror(errno))),
                             {location.sqliteFile()});
        }
    } catch (...) {
        QDir(buildFolder).removeRecursively();
        throw;
    }
    QDir(buildFolder).removeRecursively();
}

} // namespace

void create(const StoreLocation &location, bool demo)
{
    if (location.kind() == StoreLocation::Kind::SQLite) {
        createSqlite(location, demo);
        return;
    }
    // PostgreSQL: one transaction; a second creation finds the first one's lock taken.
    StoreSession session;
    session.openAsIs(location);
    build(session, location, demo,
          QStringLiteral("SELECT pg_try_advisory_xact_lock(%1, 0)").arg(AdvisoryTableLocks::kKeyClass + 1));
}

StoreCheck check(const StoreLocation &location)
{
    if (location.kind() == StoreLocation::Kind::SQLite && QFileInfo(location.text()).isDir()
        && !QFileInfo::exists(location.sqliteFile())) {
        StoreCheck missing;
        missing.problems << QStringLiteral("the folder holds no internal database");
        return missing;
    }
    StoreSession session;
    session.openAsIs(location);
    StoreCheck result = session.check();
    if (!session.tableNames().contains(InternalTables::access().sqlName))
        return result; // reported missing already
    TableCursor access(session, InternalTables::access());
    access.open();
    if (!access.locate(QStringLiteral("Access Group"), adminGroup()))
        result.problems << QStringLiteral("the access group %1 is missing").arg(adminGroup());
    return result;
}

} // namespace qv::DataLocation
