/*
 * Works out the program's folders from environment variables. QUORVEL_HOME comes first for the
 * workstation, log and lock folders, then the XDG variables, then fixed paths under the home
 * folder. These functions only compute paths; ensureDirectory is the one that creates folders.
 */
#include "paths.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace qv::Paths {

namespace {

// An unset variable and an empty one both count as absent. A set value is cleaned, so a trailing
// slash or ".." is removed before paths are joined.
QString envPath(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString() : QDir::cleanPath(value);
}

QString homeRelative(const char *xdgVariable, const QString &fallback)
{
    const QString xdg = envPath(xdgVariable);
    if (!xdg.isEmpty())
        return xdg;
    return QDir::homePath() + QLatin1Char('/') + fallback;
}

} // namespace

QString workstationHome()
{
    const QString home = envPath("QUORVEL_HOME");
    if (!home.isEmpty())
        return home;
    return homeRelative("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Quorvel");
}

QString registryFile()
{
    return workstationHome() + QStringLiteral("/registry.txt");
}

QString logDirectory()
{
    const QString home = envPath("QUORVEL_HOME");
    if (!home.isEmpty())
        return home + QStringLiteral("/logs");
    // With QUORVEL_HOME set to /w, logs go to /w/logs; otherwise, without XDG_STATE_HOME, they go
    // to ~/.local/state/Quorvel.
    return homeRelative("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/Quorvel");
}

QString userDataDirectory()
{
    return homeRelative("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Quorvel");
}

QString demoDataLocation()
{
    return userDataDirectory() + QStringLiteral("/demo");
}

QString instanceLockDirectory()
{
    const QString home = envPath("QUORVEL_HOME");
    if (!home.isEmpty())
        return home;
    const QString runtime = envPath("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    // The user id suffix keeps two logins on one machine from sharing a lock folder inside the
    // common temporary folder.
    return QDir::tempPath() + QStringLiteral("/quorvel-") + QString::number(::getuid());
}

bool ensureDirectory(const QString &path)
{
    // mkpath also returns true when the folder already exists.
    return QDir().mkpath(path);
}

} // namespace qv::Paths
