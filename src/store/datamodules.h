#pragma once

#include "storesession.h"
#include "tablecursor.h"

namespace qv {

//! The security data module: the store session of the process and the named
//! cursors on the user, access group, link, session and report group tables.
class TBaseData
{
public:
    TBaseData();

    //! Opens `ownSession` on the internal database. Outside data-alias mode the
    //! session's scratch folder is the system's temporary folder and its shared
    //! control folder the internal data directory.
    void openSession();
    //! The internal data directory as the program shows it.
    QString dataDirectory() const;

    //! Hands the table password to the store on each table open.
    QString dModSessionPassword(const QString &table) const;
    void setTablePassword(const QString &password) { m_tablePassword = password; }

    StoreSession ownSession;
    TableCursor UserTbl;
    TableCursor AccessTbl;
    TableCursor AccessTbl2;
    TableCursor GrpLinkTbl;
    TableCursor SessionTbl;
    TableCursor SessTimerTbl;
    TableCursor RGroupTbl;

private:
    QString m_tablePassword;
};

//! The report data module: cursors on access groups, report groups, links,
//! reports and list aliases, on the session of the security data module.
class TrptFormData
{
public:
    explicit TrptFormData(StoreSession &session);

    TableCursor AccessTbl;
    TableCursor RGroupTbl;
    TableCursor GrpLinkTbl;
    TableCursor ReportTbl;
    TableCursor AliasListTbl;
};

} // namespace qv
