#pragma once

#include "dbpasswords.h"
#include "reportconstants.h"
#include "reportheaders.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace qv {

//! The access groups whose members may manage users, kept current while users
//! and groups are edited. Names compare exactly.
class ManageUsersGroupList
{
public:
    void add(const QString &name); //!< nothing happens when it is already there
    void remove(const QString &name);
    bool contains(const QString &name) const;
    int count() const { return int(m_names.size()); }
    QStringList names() const { return m_names; }
    void clear();

private:
    QStringList m_names; //!< in the order added
};

//! A user's personal preferences as loaded after logon (stored and edited by
//! the preferences window). Colours are 32-bit values, red in the low byte.
struct UserPreferences
{
    bool gradientActive = true;
    quint32 backgroundColor = 16777215; //!< the gradient's start colour (white)
    quint32 activeText = 0;
    quint32 inactiveText = 0;
    int inactiveTimeLimit = 30;         //!< seconds without progress before a run counts as hung
    bool openReportCentre = false;
    bool promptForRunName = false;
    int runNameFormatVal = 2;           //!< 0 "Run#, name", 1 "Name, run#", 2 "Name only"
};

//! The four rights of an access group.
struct Rights
{
    bool viewUsers = false;
    bool manageUsers = false;
    bool runReports = false;
    bool manageReports = false;

    bool all() const { return viewUsers && manageUsers && runReports && manageReports; }
    bool operator==(const Rights &) const = default;
};

//! Who is logged on in this process, with what rights, and where the user's
//! settings live. One per process, held by the main window, filled at logon
//! and read by the windows, trees and report engine.
class SessionContext
{
public:
    // Filled at logon from the user's row and access group.
    QString userName;         //!< at most 20 characters
    QString fullName;         //!< at most 40
    QString accessGroup;      //!< at most 12
    int userNumber = 0;       //!< the user row's "Validation #"
    int sessionNumber = 0;    //!< the session row's "Validation #"
    int passwordDaysLeft = 0;
    bool mayChangePassword = true;
    Rights rights;
    ManageUsersGroupList manageUsersGroups;

    //! Ticks of the session timer left until the next heartbeat (see SessionHeartbeat):
    //! set by the logon and by every heartbeat.
    int heartbeatCountdown = 4;

    // Read once after logon.
    int screenWidth = 0;
    int screenHeight = 0;
    UserPreferences preferences;
    reportConstantsT constants; //!< the session copy of the fiscal constants
    reportHeadersT headers;
    dbPwrdFolderT passwordAliases;

    //! Days until the password must change: max days + last changed - today, never below 0.
    static int daysLeft(const QDate &lastChanged, int maxPasswordDays, const QDate &today);
    //! The password may change once min days have passed since it last changed.
    static bool mayChange(const QDate &lastChanged, int minPasswordDays, const QDate &today);

    //! "prv" followed by the user number: the user's private report group.
    QString privateGroupName() const;
    //! Its first five characters; a group name starting with them counts as private.
    QString privateGroupPrefix() const;
    //! What is shown wherever the private group's name would be.
    static QString privateGroupLabel() { return QStringLiteral("PRIVATE"); }
    bool isPrivateGroup(const QString &reportGroup) const;

    // Registry paths.
    static QString baseKey() { return QStringLiteral("\\Software\\Quorvel"); }
    static QString constantsKey() { return baseKey() + QStringLiteral("\\Report Constants"); }
    static QString databasePasswordsKey() { return baseKey() + QStringLiteral("\\Database Passwords"); }
    //! "\Software\Quorvel\U" + the user number.
    QString userKey() const;
    QString preferencesKey() const { return userKey() + QStringLiteral("\\User Preferences"); }

    bool isLoggedOn() const { return !userName.isEmpty(); }
};

} // namespace qv
