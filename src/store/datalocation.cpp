#include "datalocation.h"

#include "passwordencoder.h"
#include "schema.h"
#include "storeerror.h"
#include "tablecursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv::DataLocation {

namespace {

void fill(const StoreLocation &location, bool demo);

} // namespace

void create(const StoreLocation &location, bool demo)
{
    if (location.kind() == StoreLocation::Kind::SQLite) {
        if (QFileInfo::exists(location.sqliteFile()))
            throw StoreError(StoreErrorCode::Sql, QStringLiteral("The location already holds an internal database"),
                             {location.sqliteFile()});
        if (!QDir().mkpath(location.text()))
            throw StoreError(StoreErrorCode::CannotOpen, QStringLiteral("The folder cannot be made"), {location.text()});
        try {
            fill(location, demo);
        } catch (...) {
            // Leave no half-made database behind: it could not be made again.
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(location.sqliteFile() + QString::fromLatin1(suffix));
            throw;
        }
        return;
    }
    fill(location, demo);
}

namespace {

void fill(const StoreLocation &location, bool demo)
{
    StoreSession session;
    session.open(location);

    TableCursor access(session, InternalTables::access());
    access.open();
    TableCursor users(session, InternalTables::user());
    users.open();
    if (location.kind() == StoreLocation::Kind::PostgreSQL && (access.recordCount() > 0 || users.recordCount() > 0))
        throw StoreError(StoreErrorCode::Sql, QStringLiteral("The location already holds an internal database"),
                         {location.displayText()});
    if (!access.locate(QStringLiteral("Access Group"), adminGroup())) {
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
    }
    if (demo && !users.locate(QStringLiteral("User Name"), demoUser())) {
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
}

} // namespace

StoreCheck check(const StoreLocation &location)
{
    StoreSession session;
    session.open(location);
    return session.check();
}

} // namespace qv::DataLocation
