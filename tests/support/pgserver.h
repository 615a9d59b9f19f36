#pragma once

#include <QSqlDatabase>
#include <QString>

namespace qv::test {

//! The throwaway PostgreSQL server that ctest starts for the pg tests.
struct PgServer
{
    QString host;
    int port = 0;
    QString user;

    //! A connection URI to \a database on this server.
    QString uri(const QString &database = QStringLiteral("postgres")) const;
};

//! Reads where the server runs. A pg test that cannot find it fails: it does
//! not skip, so CI notices a server that did not start.
bool pgServer(PgServer *server, QString *error);

//! Opens a Qt SQL connection named \a connectionName to \a database.
QSqlDatabase openPg(const PgServer &server, const QString &database, const QString &connectionName);

//! Makes a fresh, uniquely named database for one test and returns its name.
QString createScratchDatabase(const PgServer &server, QString *error);

//! A fresh internal data location for one test that several processes share:
//! a scratch database on the test run's server with \a postgres, else a new
//! folder "shared data" in the test's scratch folder. Empty with \a error on failure.
QString sharedScratchLocation(bool postgres, QString *error);

} // namespace qv::test
