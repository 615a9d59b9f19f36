/*
 * Implements the users, sessions, dbalias, passwd, constants and headers commands. runUserCommand
 * settles the command's shape and needed right, opens the internal store, reads a name and a
 * password and logs on against the user and access tables, and only then acts. Lines come through
 * readConsoleLine, which prompts and hides typing only on a terminal, so piped input works too. A
 * refusal prints one line to standard error and gives exit code 1; an unknown command gives 2.
 * logOnAsUser offers the same logon elsewhere and fills a SessionContext with the user's rights.
 */
#include "usercommands.h"

#include "platform/clock.h"
#include "platform/registry.h"
#include "session/sessioncontext.h"
#include "session/logonaudit.h"
#include "session/logonverdicts.h"
#include "session/sessionheartbeat.h"
#include "settings/aliaslisteditor.h"
#include "settings/reportsettings.h"
#include "store/datalocation.h"
#include "store/filterexpression.h"
#include "store/passwordencoder.h"
#include "store/passwordrules.h"
#include "store/storeerror.h"
#include "store/storesession.h"
#include "store/tablecursor.h"
#include "store/useraccounts.h"

#include <QTextStream>

#include "console.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace qv {

namespace {

using qv::ctl::out;


// Prints the refusal to standard error and answers exit code 1, so callers can return it directly.
int refuse(const QString &text)
{
    qv::ctl::err(text);
    return 1;
}

} // namespace

std::optional<QString> readConsoleLine(const QString &prompt, bool secret)
{
    // One stream serves every call, so lines it has already buffered from standard input stay
    // available to the next prompt.
    static QTextStream in(stdin);
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    bool quiet = false;
    // Without a terminal no prompt is written and echo is left alone, so a name and password can
    // be piped in, one per line.
    if (terminal) {
        qv::ctl::write(stderr, prompt + QStringLiteral(": "));
        std::fflush(stderr);
        // Echo is turned off only when the current settings could be read, since they are needed
        // to restore the terminal afterwards.
        if (secret && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios noEcho = saved;
            noEcho.c_lflag &= ~tcflag_t(ECHO);
            quiet = ::tcsetattr(STDIN_FILENO, TCSANOW, &noEcho) == 0;
        }
    }
    QString line;
    const bool read = in.readLineInto(&line);
    // The terminal's settings are put back even when reading failed; the newline stands in for the
    // Enter that was not echoed.
    if (quiet) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    // End of input answers nothing, which callers turn into a refusal; an empty line is still an
    // answer.
    if (!read)
        return std::nullopt;
    return line;
}

namespace {

std::optional<QString> readLine(const QString &prompt, bool secret)
{
    return readConsoleLine(prompt, secret);
}

// The logged-on user and the rights read from the user's access group; mayChange and expired come
// from the password check.
struct User
{
    QString name;
    bool viewUsers = false;
    bool manageUsers = false;
    bool manageReports = false;
    bool mayChange = true;
    bool expired = false;
};

//! Logs on as the logon window does, but writes no session row.
std::optional<User> logOn(TableCursor &users, TableCursor &groups, bool allowExpired, QString *refusal)
{
    // Both lines are read before either is checked, so piped input is consumed in a fixed order.
    const std::optional<QString> name = readLine(QStringLiteral("Name"), false);
    const std::optional<QString> password = readLine(QStringLiteral("Password"), true);
    if (!name || !password) {
        *refusal = QStringLiteral("a name and a password are needed (from the terminal or standard input)");
        return std::nullopt;
    }
    const UserAccounts::Check check = UserAccounts::check(users, groups, *name, *password, Clock::instance().today());
    // Each refusal is written to the logon audit before the pause, and its text is handed back
    // through refusal.
    const auto refused = [&](const QString &text) -> std::optional<User> {
        LogonAudit::record(false, *name, text);
        // A refused logon answers only after a pause, so that guessing passwords here is slow.
        LogonAudit::pause(Clock::instance(), LogonAudit::pauseMs(QProcessEnvironment::systemEnvironment()));
        *refusal = text;
        return std::nullopt;
    };
    // Every verdict is handled: bad credentials and suspension always refuse, and an expired
    // password is accepted only where allowExpired is set, which runUserCommand does for passwd
    // alone.
    switch (check.verdict) {
    case UserAccounts::Verdict::BadCredentials:
    case UserAccounts::Verdict::Suspended:
        return refused(LogonVerdicts::text(check.verdict));
    case UserAccounts::Verdict::Expired:
        if (!allowExpired)
            return refused(LogonVerdicts::text(check.verdict) + QStringLiteral(" (change it with: quorvelctl passwd)"));
        break;
    case UserAccounts::Verdict::Accepted: break;
    }
    LogonAudit::record(true, *name, QStringLiteral("on the command line"));
    User user;
    user.name = *name;
    // Rights are read from the row the groups cursor is on after the check.
    user.viewUsers = UserAccounts::isTrue(groups[QStringLiteral("View Users")].asString());
    user.manageUsers = UserAccounts::isTrue(groups[QStringLiteral("Manage Users")].asString());
    user.manageReports = UserAccounts::isTrue(groups[QStringLiteral("Manage Reports")].asString());
    user.mayChange = check.mayChange;
    user.expired = check.verdict == UserAccounts::Verdict::Expired;
    return user;
}

// Answers starting when no update is due yet, then dead when SessionHeartbeat says so, then
// overdue when more than 720 seconds past due, else live. With due at 10:00 and now 10:13, 780
// seconds is overdue unless the dead test came first.
QString sessionState(const QDateTime &due, const QDateTime &now)
{
    if (!due.isValid())
        return QStringLiteral("starting");
    if (SessionHeartbeat::isDead(due, now))
        return QStringLiteral("dead");
    if (due.secsTo(now) > 12 * 60)
        return QStringLiteral("overdue");
    return QStringLiteral("live");
}

// Prints a header and one row per user, left-aligned in fixed columns: a negative width to arg
// pads on the right.
int listUsers(TableCursor &users)
{
    out(QStringLiteral("%1 %2 %3 %4 %5")
            .arg(QStringLiteral("User Name"), -20)
            .arg(QStringLiteral("Full Name"), -40)
            .arg(QStringLiteral("Access Group"), -12)
            .arg(QStringLiteral("Suspended"), -9)
            .arg(QStringLiteral("Password Last Changed")));
    // Turns the cursor's filter off so every user row is listed.
    users.setFiltered(false);
    for (bool row = users.findFirst(); row; row = users.findNext()) {
        out(QStringLiteral("%1 %2 %3 %4 %5")
                .arg(users[QStringLiteral("User Name")].asString(), -20)
                .arg(users[QStringLiteral("Full Name")].asString(), -40)
                .arg(users[QStringLiteral("Access Group")].asString(), -12)
                .arg(UserAccounts::isTrue(users[QStringLiteral("Suspended")].asString()) ? QStringLiteral("yes")
                                                                                         : QStringLiteral("no"),
                     -9)
                .arg(users[QStringLiteral("Password Last Changed")].asString()));
    }
    return 0;
}

// Reads the new password twice, then answers it trimmed or, with the reason in refusal, nothing.
// The comparison comes before the length and rule checks, so a mismatch is reported even for a
// password that would also fail them.
std::optional<QString> newPasswordTwice(QString *refusal)
{
    const std::optional<QString> first = readLine(QStringLiteral("New password"), true);
    const std::optional<QString> second = readLine(QStringLiteral("New password again"), true);
    if (!first || !second) {
        *refusal = QStringLiteral("the new password is needed twice");
        return std::nullopt;
    }
    // Trailing blanks are not part of a password, for the comparison as for the rules.
    const QString password = PasswordRules::trimmed(*first);
    if (password != PasswordRules::trimmed(*second)) {
        *refusal = QStringLiteral("password and check are different");
        return std::nullopt;
    }
    if (const QString tooLong = PasswordRules::checkLength(password); !tooLong.isEmpty()) {
        *refusal = tooLong;
        return std::nullopt;
    }
    if (const QString rule = PasswordRules::check(password); !rule.isEmpty()) {
        *refusal = rule;
        return std::nullopt;
    }
    return password;
}

// Sets the named user's password without asking for the old one; the change date written makes the
// next logon demand a new password.
int resetPassword(TableCursor &users, const QString &name)
{
    if (!users.locate(QStringLiteral("User Name"), name))
        return refuse(QStringLiteral("there is no user '%1'").arg(name));
    QString refusal;
    const std::optional<QString> password = newPasswordTwice(&refusal);
    if (!password)
        return refuse(refusal);
    // The edit starts only after both entries passed, so a refusal leaves the row untouched.
    users.edit();
    users[QStringLiteral("Password")].setString(PasswordEncoder::encode(*password));
    users[QStringLiteral("Password Last Changed")].setDate(DataLocation::forcedChangeDate());
    users.post();
    out(QStringLiteral("The password of '%1' is reset; it must be changed at the next logon.").arg(name));
    return 0;
}

// Changes the logged-on user's own password through PasswordChangeLogic. A user whose password is
// too recent is refused unless it has expired, since an expired password must be changeable. Each
// round reads the existing password and the new one twice, and the loop ends on acceptance, on a
// step that ends the change, or when the attempts reach kAttempts.
int changeOwnPassword(TableCursor &users, const User &user)
{
    if (!user.mayChange && !user.expired)
        return refuse(QStringLiteral("your password was changed too recently to change it again yet"));
    PasswordChangeLogic change(users, Clock::instance());
    for (;;) {
        const std::optional<QString> existing = readLine(QStringLiteral("Existing password"), true);
        if (!existing)
            return refuse(QStringLiteral("no change made"));
        std::optional<QString> first = readLine(QStringLiteral("New password"), true);
        std::optional<QString> second = readLine(QStringLiteral("New password again"), true);
        // The window's boxes take no more than this; the command line applies the same bound.
        if (const QString tooLong = PasswordRules::checkLength(first.value_or(QString())); !tooLong.isEmpty())
            return refuse(tooLong);
        // A missing entry is passed as empty text, so the logic decides on it as it would on empty
        // boxes.
        const PasswordChangeLogic::Step step = change.okClick(*existing, first.value_or(QString()), second.value_or(QString()));
        if (change.hasAccepted()) {
            out(QStringLiteral("New password accepted"));
            return 0;
        }
        // The message is shown from its eighth character on.
        if (step.changedMeanwhile)
            return refuse(step.message.mid(7));
        if (step.ends || change.attempts() >= PasswordChangeLogic::kAttempts)
            return refuse(step.message.isEmpty() ? QStringLiteral("no change made") : step.message.mid(7));
        qv::ctl::errLine(step.message);
        // With standard input ended, another round would only read nothing again, so the loop
        // stops here instead of running to the attempt limit.
        if (!first || !second)
            return refuse(QStringLiteral("no change made"));
    }
}

// Lists every session row with a state worked out from its next update due time against the
// clock's current time.
int listSessions(TableCursor &sessions)
{
    const QDateTime now = Clock::instance().now();
    out(QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(QStringLiteral("Session"), 8)
            .arg(QStringLiteral("User Name"), -20)
            .arg(QStringLiteral("Access Group"), -12)
            .arg(QStringLiteral("Session Start"), -19)
            .arg(QStringLiteral("Next Update Due"), -19)
            .arg(QStringLiteral("State")));
    for (bool row = sessions.findFirst(); row; row = sessions.findNext()) {
        const QDateTime due = sessions[QStringLiteral("Next Update Due")].asDateTime();
        out(QStringLiteral("%1 %2 %3 %4 %5 %6")
                .arg(sessions[QStringLiteral("Validation #")].asInteger(), 8)
                .arg(sessions[QStringLiteral("User Name")].asString(), -20)
                .arg(sessions[QStringLiteral("Access Group")].asString(), -12)
                .arg(sessions[QStringLiteral("Session Start")].asString(), -19)
                .arg(sessions[QStringLiteral("Next Update Due")].asString(), -19)
                .arg(sessionState(due, now)));
    }
    return 0;
}

// Deletes a session row, refusing a number that does not parse or match and the caller's own
// session.
int killSession(TableCursor &sessions, const User &user, const QString &numberText)
{
    bool ok = false;
    const int number = numberText.toInt(&ok);
    // Text that is not a whole number is refused with the same message as a number without a
    // session.
    if (!ok || !sessions.locate(QStringLiteral("Validation #"), number))
        return refuse(QStringLiteral("there is no session %1").arg(numberText));
    const QString owner = sessions[QStringLiteral("User Name")].asString();
    if (owner == user.name)
        return refuse(QStringLiteral("you cannot kill your own session"));
    // The due time is read before the row is removed, because the cursor no longer holds the row
    // afterwards.
    const QString due = sessions[QStringLiteral("Next Update Due")].asString();
    sessions.remove();
    out(QStringLiteral("Session %1 of '%2' is killed; it ends at around %3.").arg(number).arg(owner, due));
    return 0;
}

// Lists aliases, or sets a password on, enables, disables or deletes one alias in the user
// registry.
int aliasCommand(const QStringList &args)
{
    Registry &registry = Registry::user();
    const QString verb = args.value(1);
    if (verb == u"list") {
        // Listing only reads, so it takes no lock.
        dbPwrdFolderT folder;
        ReportSettings::loadAliases(registry, folder);
        for (const dbPasswordT &alias : std::as_const(folder.aliases)) {
            out(QStringLiteral("%1 %2 %3")
                    .arg(alias.name, -30)
                    .arg(alias.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"), -8)
                    .arg(dbPasswordT::statusText(alias.status)));
        }
        return 0;
    }
    // Names are kept trimmed, so every verb addresses an alias by its trimmed name.
    const QString name = args.value(2).trimmed();
    if (name.isEmpty())
        return refuse(QStringLiteral("Sorry, blank entries not allowed"));
    std::optional<QString> first;
    std::optional<QString> second;
    if (verb == u"set") { // typed before the registry is locked, so no one waits for the typist
        first = readLine(QStringLiteral("Password"), true);
        // A line that could not be read reaches setPassword as empty text.
        second = readLine(QStringLiteral("Password again"), true);
    }

    // Read, change and write under the registry's lock: another process that
    // changes another alias meanwhile waits, and neither change is lost.
    Registry::ExclusiveUse exclusive(registry);
    if (!exclusive.isHeld())
        return refuse(QStringLiteral("the settings registry %1 cannot be locked").arg(registry.filePath()));
    dbPwrdFolderT folder;
    // Loaded only after the lock is held, so changes other processes made before it are included
    // and kept.
    ReportSettings::loadAliases(registry, folder);
    AliasListEditor editor(folder);
    int at = -1;
    // Finds the first alias whose name equals the trimmed name; at stays -1 when there is none.
    for (int i = 0; i < editor.count() && at < 0; ++i) {
        if (editor.alias(i).name == name)
            at = i;
    }
    if (verb == u"set") {
        if (at < 0) {
            if (const QString refusal = editor.add(name); !refusal.isEmpty())
                return refuse(refusal);
            // A newly added alias is the last entry, so its index is count minus one.
            at = editor.count() - 1;
        }
        if (const QString refusal = editor.setPassword(at, first.value_or(QString()), second.value_or(QString())); !refusal.isEmpty())
            return refuse(refusal);
    } else if (at < 0) {
        return refuse(QStringLiteral("there is no alias '%1'").arg(name));
    } else if (verb == u"enable" || verb == u"disable") {
        editor.setEnabled(at, verb == u"enable");
    } else {
        editor.remove(at);
    }
    // Every changed verb writes the whole alias folder back while the lock is still held.
    if (!ReportSettings::saveAliases(registry, editor.folder()))
        return refuse(QStringLiteral("the aliases could not be stored: %1").arg(registry.errorString()));
    out(QStringLiteral("Alias '%1': %2").arg(name, verb == u"delete" ? QStringLiteral("deleted") : QStringLiteral("stored")));
    return 0;
}

// Prints the four quarter starts and titles, the half-year titles and the year formats from the
// user registry.
int showConstants()
{
    const reportConstantsT c = ReportSettings::loadConstants(Registry::user());
    for (int i = 0; i < 4; ++i)
        out(QStringLiteral("Quarter %1 start: %2  title: %3")
                .arg(i + 1)
                .arg(c.quarterStarts[size_t(i)].toString(QStringLiteral("d MMMM")), c.quarterTitles[size_t(i)]));
    out(QStringLiteral("Half years: %1 / %2").arg(c.halfTitles[0], c.halfTitles[1]));
    out(QStringLiteral("Full year format: %1").arg(reportConstantsT::fullYearFormats().value(c.fullYearFormat)));
    out(QStringLiteral("Split year format: %1, separator \"%2\"")
            .arg(reportConstantsT::splitYearFormats().value(c.splitYearFormat), c.splitYearSeparator));
    return 0;
}

// Prints the nine header lines and the company name from the user registry.
int showHeaders()
{
    const reportHeadersT h = ReportSettings::loadHeaders(Registry::user());
    for (int i = 0; i < 9; ++i)
        out(QStringLiteral("Header %1: %2").arg(i + 1).arg(h.headers[size_t(i)]));
    out(QStringLiteral("$CoName: %1").arg(h.companyName));
    return 0;
}

} // namespace

// Logs on as the command line does, never accepting an expired password, and copies the user's
// name, group, number and four rights into session. Answers false, with the reason in refusal,
// when the logon is refused.
bool logOnAsUser(StoreSession &store, SessionContext &session, QString *refusal)
{
    TableCursor users(store, InternalTables::user());
    TableCursor groups(store, InternalTables::access());
    users.open();
    groups.open();
    if (!logOn(users, groups, false, refusal))
        return false;
    // Reads the right from the access row the logon left the groups cursor on.
    const auto right = [&](const char *field) { return UserAccounts::isTrue(groups[QString::fromLatin1(field)].asString()); };
    session.rights = {right("View Users"), right("Manage Users"), right("Run Reports"), right("Manage Reports")};
    session.userName = users[QStringLiteral("User Name")].asString();
    session.fullName = users[QStringLiteral("Full Name")].asString();
    session.accessGroup = users[QStringLiteral("Access Group")].asString();
    session.userNumber = users[QStringLiteral("Validation #")].asInteger();
    return true;
}

// Runs a users, sessions, dbalias, constants, headers or passwd command and answers its exit code.
// The command's shape and its needed right are settled before anything is read or opened, so an
// unknown command gives 2 without a logon prompt.
int runUserCommand(const QStringList &args)
{
    const QString group = args.value(0);
    const QString verb = args.value(1);
    enum class Need { ViewUsers, ManageUsers, Nothing };
    Need need = Need::Nothing;
    if (group == u"users" && verb == u"list" && args.size() == 2)
        need = Need::ViewUsers;
    else if ((group == u"users" && verb == u"reset-password" && args.size() == 3)
             || (group == u"sessions" && verb == u"list" && args.size() == 2)
             || (group == u"sessions" && verb == u"kill" && args.size() == 3))
        need = Need::ManageUsers;
    else if (group == u"dbalias"
             && ((args.size() == 2 && verb == u"list")
                 || (args.size() == 3 && (verb == u"set" || verb == u"enable" || verb == u"disable" || verb == u"delete"))))
        need = Need::ManageUsers;
    else if ((group == u"constants" || group == u"headers") && verb == u"show" && args.size() == 2)
        need = Need::Nothing;
    else if (!(group == u"passwd" && args.size() == 1)) {
        refuse(QStringLiteral("unknown %1 command; see quorvelctl --help").arg(group));
        return 2;
    }

    StoreSession session;
    session.openInternal();
    TableCursor users(session, InternalTables::user());
    TableCursor groups(session, InternalTables::access());
    users.open();
    groups.open();
    QString refusal;
    // Only passwd accepts an expired password, so that a user can still change it.
    const std::optional<User> user = logOn(users, groups, group == u"passwd", &refusal);
    if (!user)
        return refuse(refusal);
    if (need == Need::ViewUsers && !user->viewUsers)
        return refuse(QStringLiteral("listing users needs the View Users right"));
    if (need == Need::ManageUsers && !user->manageUsers)
        return refuse(QStringLiteral("this needs the Manage Users right"));

    if (group == u"passwd")
        return changeOwnPassword(users, *user);
    if (group == u"dbalias")
        return aliasCommand(args);
    if (group == u"constants")
        return showConstants();
    if (group == u"headers")
        return showHeaders();
    // The shape check lets only list and reset-password through for users, so the second test
    // means reset-password.
    if (group == u"users" && verb == u"list")
        return listUsers(users);
    if (group == u"users")
        return resetPassword(users, args[2]);
    // The session table is opened only here, for the two sessions commands.
    TableCursor sessions(session, InternalTables::session());
    sessions.open();
    return verb == u"list" ? listSessions(sessions) : killSession(sessions, *user, args[2]);
}

} // namespace qv
