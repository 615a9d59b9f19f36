#pragma once

#include <QString>

namespace qv {

//! Where an internal database lives: a folder holding an SQLite database file,
//! or a PostgreSQL database named by a connection URI.
class StoreLocation
{
public:
    enum class Kind { None, SQLite, PostgreSQL };

    StoreLocation() = default;
    //! "postgresql://..." or "postgres://..." is a server; anything else a folder.
    static StoreLocation parse(const QString &text);

    Kind kind() const { return m_kind; }
    bool isValid() const { return m_kind != Kind::None; }
    //! The folder (SQLite) or the URI as given (PostgreSQL).
    QString text() const { return m_text; }
    //! What the program shows as the internal data directory: the folder, or
    //! the URI without its password.
    QString displayText() const;
    //! The SQLite database file inside the folder.
    QString sqliteFile() const;

    static QString sqliteFileName() { return QStringLiteral("quorvel.sqlite"); }

private:
    Kind m_kind = Kind::None;
    QString m_text;
};

//! The store's alias configuration of this workstation: alias names mapped to
//! locations, kept in "store.conf" in the workstation folder.
namespace StoreAliases {

//! The alias of the internal database.
QString internalDataAlias();
QString configFile();

//! The location the alias names; false when the alias is not set (or the
//! configuration cannot be read), with the reason in \a error.
bool lookup(const QString &alias, StoreLocation *location, QString *error);
//! Sets the alias (creating it when absent); false with the reason when it
//! cannot be written or the location is empty.
bool set(const QString &alias, const QString &location, QString *error);

} // namespace StoreAliases

//! True when \a path lies on a network file system (NFS, SMB/CIFS, a FUSE
//! network mount), where an SQLite database file is not safe; \a fsName names it.
bool isOnNetworkFileSystem(const QString &path, QString *fsName = nullptr);

} // namespace qv
