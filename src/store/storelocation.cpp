/*
 * Turns location text into either an SQLite folder or a PostgreSQL URI. It reads and writes this
 * workstation's alias configuration in an INI file, and tells whether a path lies on a network
 * file system. parse decides the kind once, and displayText and sqliteFile derive from the stored
 * text. lookup and set both go through parse, so the file and the caller see the same normalised
 * form.
 */
#include "storelocation.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include <sys/vfs.h>

namespace qv {

StoreLocation StoreLocation::parse(const QString &text)
{
    StoreLocation location;
    const QString trimmed = text.trimmed();
    // Blank or whitespace-only text leaves Kind::None, which isValid reports as false and set
    // refuses.
    if (trimmed.isEmpty())
        return location;
    if (trimmed.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive)) {
        location.m_kind = Kind::PostgreSQL;
        location.m_text = trimmed;
    } else {
        location.m_kind = Kind::SQLite;
        // A relative folder is resolved against the process's current directory at parse time, so
        // "data/../x" given in /srv becomes "/srv/x".
        location.m_text = QDir::cleanPath(QDir::isAbsolutePath(trimmed) ? trimmed : QDir::current().absoluteFilePath(trimmed));
    }
    return location;
}

QString StoreLocation::displayText() const
{
    if (m_kind != Kind::PostgreSQL)
        return m_text;
    QUrl url(m_text);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("password")); // a password may come as an option too
    url.setQuery(query);
    return url.toString(QUrl::RemovePassword);
}

QString StoreLocation::sqliteFile() const
{
    // Meaningful only for an SQLite location, whose text is a cleaned folder path with no trailing
    // slash.
    return m_text + QLatin1Char('/') + sqliteFileName();
}

namespace StoreAliases {

namespace {
const QString kPathKey = QStringLiteral("PATH");
const QString kTypeKey = QStringLiteral("TYPE");
} // namespace

QString internalDataAlias()
{
    return QStringLiteral("Quorvel Internal Data");
}

QString configFile()
{
    return Paths::workstationHome() + QStringLiteral("/store.conf");
}

bool lookup(const QString &alias, StoreLocation *location, QString *error)
{
    QSettings settings(configFile(), QSettings::IniFormat);
    // QSettings treats an absent file as empty rather than as an error, so a missing configuration
    // ends up in the blank-path case below.
    if (settings.status() != QSettings::NoError) {
        *error = QStringLiteral("the store configuration %1 cannot be read").arg(configFile());
        return false;
    }
    settings.beginGroup(alias);
    const QString path = settings.value(kPathKey).toString();
    // An entry whose PATH is empty or only blanks counts as unset, like a missing alias.
    if (path.trimmed().isEmpty()) {
        *error = QStringLiteral("the alias '%1' is not set (%2)").arg(alias, configFile());
        return false;
    }
    *location = StoreLocation::parse(path);
    return true;
}

bool set(const QString &alias, const QString &location, QString *error)
{
    const StoreLocation parsed = StoreLocation::parse(location);
    if (!parsed.isValid()) {
        *error = QStringLiteral("no location given");
        return false;
    }
    Paths::ensureDirectory(QFileInfo(configFile()).absolutePath());
    QSettings settings(configFile(), QSettings::IniFormat);
    settings.beginGroup(alias);
    settings.setValue(kTypeKey, QStringLiteral("STANDARD"));
    // The parsed text is stored, so a relative folder given here is saved as an absolute, cleaned
    // path.
    settings.setValue(kPathKey, parsed.text());
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        *error = QStringLiteral("the store configuration %1 cannot be written").arg(configFile());
        return false;
    }
    return true;
}

} // namespace StoreAliases

bool isOnNetworkFileSystem(const QString &path, QString *fsName)
{
    // Walk up to a folder that exists: a location may not be made yet.
    QString probe = QFileInfo(path).absoluteFilePath();
    while (!probe.isEmpty() && !QFileInfo::exists(probe))
        probe = QFileInfo(probe).absolutePath() == probe ? QString() : QFileInfo(probe).absolutePath();
    struct statfs info {};
    if (probe.isEmpty() || ::statfs(QFile::encodeName(probe).constData(), &info) != 0)
        return false;
    struct Known { unsigned long magic; const char *name; };
    static const Known network[] = {
        {0x6969, "NFS"},           {0x517B, "SMB"},         {0xFF534D42, "CIFS"},
        {0xFE534D42, "SMB2"},      {0x65735546, "FUSE"},    {0x564c, "NCP"},
        {0x73757245, "Coda"},      {0x5346414F, "AFS"},     {0x6B414653, "AFS"},
        {0x01021997, "9P"},        {0x19830326, "FhGFS"},   {0x47504653, "GPFS"},
        {0x00c36400, "Ceph"},      {0x0BD00BD0, "Lustre"},
    };
    for (const Known &k : network) {
        // The file system's f_type is compared with each entry in turn; the first match gives the
        // name.
        if ((unsigned long)(info.f_type) == k.magic) {
            if (fsName)
                *fsName = QString::fromLatin1(k.name);
            return true;
        }
    }
    return false;
}

} // namespace qv
