/*
 * Builds the table cursors of both data modules, all on the security module's ownSession, and
 * opens that session on the internal database. The report module holds the session by reference,
 * so it must not outlive the security module.
 */
#include "datamodules.h"

#include <QDir>

namespace qv {

TBaseData::TBaseData()
    : UserTbl(ownSession, InternalTables::user())
    , AccessTbl(ownSession, InternalTables::access())
    , AccessTbl2(ownSession, InternalTables::access())
    , GrpLinkTbl(ownSession, InternalTables::groupLink())
    , SessionTbl(ownSession, InternalTables::session())
    , SessTimerTbl(ownSession, InternalTables::session())
    , RGroupTbl(ownSession, InternalTables::reportGroup())
{
    // Every table open asks this callback. It ignores the table name and hands back the one
    // password set with setTablePassword, which is empty until then.
    ownSession.setPasswordCallback([this](const QString &table) { return dModSessionPassword(table); });
}

void TBaseData::openSession()
{
    StoreLocation location;
    QString error;
    // When the alias lookup fails, the folders stay as they were and openInternal still runs.
    if (StoreAliases::lookup(StoreAliases::internalDataAlias(), &location, &error)) {
        ownSession.setPrivateDir(QDir::tempPath());
        ownSession.setNetDir(location.kind() == StoreLocation::Kind::SQLite ? location.text() : QString());
    }
    ownSession.openInternal();
}

QString TBaseData::dataDirectory() const
{
    return ownSession.location().displayText();
}

QString TBaseData::dModSessionPassword(const QString &) const
{
    return m_tablePassword;
}

TrptFormData::TrptFormData(StoreSession &session)
    : AccessTbl(session, InternalTables::access())
    , RGroupTbl(session, InternalTables::reportGroup())
    , GrpLinkTbl(session, InternalTables::groupLink())
    , ReportTbl(session, InternalTables::report())
    , AliasListTbl(session, InternalTables::aliasList())
{}

} // namespace qv
