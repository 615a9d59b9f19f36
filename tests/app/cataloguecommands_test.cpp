// quorvelctl's catalogue commands, run as a program on a scratch internal
// database that the test fills through the store: an administrator, a clerk
// without rights, report groups, links and reports.
#include "support/testsupport.h"
#include "terminalrun.h"

#include "store/passwordencoder.h"
#include "store/storelocation.h"
#include "store/storesession.h"
#include "store/tablecursor.h"
#include "store/tableschema.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// exitCode stays -1 when the program does not finish, so a hang fails the exit-code check instead
// of stalling the test.
struct CtlRun
{
    int exitCode = -1;
    QString out;
    QString err;
    QString all() const { return out + err; }
};

// Runs the built control program with the given arguments and feeds input to its standard input.
// Output is read only after the program exits, and the wait is up to 60 seconds.
CtlRun quorvelctl(const QStringList &args, const QString &input = {})
{
    QProcess process;
    process.start(qv::test::program(QStringLiteral("quorvelctl")), args);
    process.write(input.toUtf8());
    // Closing standard input means the program sees end of input after the given lines; with no
    // input, the "no credentials" case fails at the name question.
    process.closeWriteChannel();
    CtlRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Each of these strings is a name line followed by a password line, in the order the program reads
// them from standard input.
const QString kAdmin = QStringLiteral("admin\nquorvel1\n");
const QString kClerk = QStringLiteral("clerk\nclerk9pw\n");
// A sample report file found through a directory macro given at build time.
const QString kCustomerList = QStringLiteral(QV_SAMPLES_DIR "/reports/customer-list.rpt");
// Quotes and a star in a description match only themselves.
const QString kQuoted = QStringLiteral("O'Brien's \"top\" *list");

// Each test gets a new temporary directory. The program creates a demo database there and records
// it as the current location, and the test then opens the same store to add its own rows.
class QuorvelctlCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString location = dir.filePath(QStringLiteral("data"));
        // set-location follows create, so the later runs, which name no location, use this
        // database.
        ASSERT_EQ(quorvelctl({QStringLiteral("data"), QStringLiteral("create"), location, QStringLiteral("--demo")}).exitCode, 0);
        ASSERT_EQ(quorvelctl({QStringLiteral("data"), QStringLiteral("set-location"), location}).exitCode, 0);
        // A path that is never created, used as a report file that does not exist.
        missing = dir.filePath(QStringLiteral("gone.rpt"));

        store.open(qv::StoreLocation::parse(location));
        qv::TableCursor users(store, qv::InternalTables::user());
        qv::TableCursor access(store, qv::InternalTables::access());
        users.open();
        access.open();
        // The demo administrator's password is made current, so it may log on.
        ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("admin")));
        // locate left the cursor on the admin row, so edit() changes that row.
        users.edit();
        users[QStringLiteral("Password Last Changed")].setDate(QDate::currentDate());
        users.post();

        // An access group with all four rights false; the clerk tests depend on it lacking Manage
        // Reports.
        access.insert();
        access[QStringLiteral("Access Group")].setString(QStringLiteral("Clerks"));
        access[QStringLiteral("Description")].setString(QStringLiteral("Clerks"));
        access[QStringLiteral("Max Password Days")].setInteger(60);
        access[QStringLiteral("Min Password Days")].setInteger(0);
        access[QStringLiteral("Max Current Logons")].setInteger(2);
        for (const char *right : {"View Users", "Manage Users", "Run Reports", "Manage Reports"})
            access[QString::fromLatin1(right)].setBoolean(false);
        access[QStringLiteral("Suspended")].setBoolean(false);
        access.post();

        users.insert();
        users[QStringLiteral("User Name")].setString(QStringLiteral("clerk"));
        // Stored encoded, the way the program checks a typed password against it.
        users[QStringLiteral("Password")].setString(qv::PasswordEncoder::encode(QStringLiteral("clerk9pw")));
        users[QStringLiteral("Access Group")].setString(QStringLiteral("Clerks"));
        users[QStringLiteral("Full Name")].setString(QStringLiteral("A Clerk"));
        users[QStringLiteral("Password Last Changed")].setDate(QDate::currentDate());
        users[QStringLiteral("Suspended")].setBoolean(false);
        users[QStringLiteral("Not Used")].setInteger(0);
        users.post();
        // The private group name is "prv" plus the user's "Validation #" read after post(); number
        // 5 would give "prv5". The admin's name comes from its own row once it is located again.
        clerkPrivate = QStringLiteral("prv%1").arg(users[QStringLiteral("Validation #")].asInteger());
        ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("admin")));
        adminPrivate = QStringLiteral("prv%1").arg(users[QStringLiteral("Validation #")].asInteger());

        // Visibility for the clerk: Sales is linked and enabled, Stock's link is disabled, Hidden
        // has no link, Closed is linked but disabled, and the private group needs no link.
        addGroup(QStringLiteral("Sales"), false);
        addGroup(QStringLiteral("Stock"), false);  // linked, but the link is disabled
        addGroup(QStringLiteral("Hidden"), false); // not linked
        addGroup(QStringLiteral("Closed"), true);  // linked, but the group is disabled
        addGroup(clerkPrivate, false);
        addLink(QStringLiteral("Sales"), false);
        addLink(QStringLiteral("Stock"), true);
        addLink(QStringLiteral("Closed"), false);

        customers = addReport(QStringLiteral("Customers"), QStringLiteral("Sales"), kCustomerList);
        // Two reports share a description, and the second points at the missing file, so naming
        // "Twin" is ambiguous and that report's file cannot be opened.
        twins = {addReport(QStringLiteral("Twin"), QStringLiteral("Sales"), kCustomerList),
                 addReport(QStringLiteral("Twin"), QStringLiteral("Sales"), missing)};
        secret = addReport(QStringLiteral("Secret"), QStringLiteral("Hidden"), kCustomerList);
        addReport(QStringLiteral("Stocktake"), QStringLiteral("Stock"), kCustomerList);
        addReport(QStringLiteral("Closed one"), QStringLiteral("Closed"), kCustomerList);
        mine = addReport(QStringLiteral("Mine"), clerkPrivate, kCustomerList);
    }

    // Each helper opens its own cursor, so rows are posted at once and the program sees them on
    // its next run.
    void addGroup(const QString &name, bool disabled)
    {
        qv::TableCursor groups(store, qv::InternalTables::reportGroup());
        groups.open();
        groups.insert();
        groups[QStringLiteral("Report Group")].setString(name);
        groups[QStringLiteral("Description")].setString(name + QStringLiteral(" reports"));
        groups[QStringLiteral("Disabled")].setBoolean(disabled);
        groups.post();
    }

    void addLink(const QString &group, bool disabled)
    {
        qv::TableCursor links(store, qv::InternalTables::groupLink());
        links.open();
        links.insert();
        links[QStringLiteral("Access Group")].setString(QStringLiteral("Clerks"));
        links[QStringLiteral("Report Group")].setString(group);
        links[QStringLiteral("Disabled")].setBoolean(disabled);
        links.post();
    }

    // By default a report has an empty configuration and is not current; tests pass an old setup
    // or current=true to build other states.
    int addReport(const QString &description, const QString &group, const QString &file,
                  const QString &configuration = {}, bool current = false)
    {
        qv::TableCursor reports(store, qv::InternalTables::report());
        reports.open();
        reports.insert();
        reports[QStringLiteral("Description")].setString(description);
        reports[QStringLiteral("Report Group")].setString(group);
        reports[QStringLiteral("Report File")].setString(file);
        reports[QStringLiteral("Disabled")].setBoolean(false);
        reports[QStringLiteral("Current")].setBoolean(current);
        reports[QStringLiteral("Configuration")].setString(configuration);
        reports.post();
        return reports[QStringLiteral("Validation #")].asInteger();
    }

    //! The row of report \a number: its description, "Current" and "Configuration".
    struct Row
    {
        bool found = false;
        QString description;
        bool current = false;
        QString configuration;
    };
    // Reads through a new cursor, so it sees what the program wrote. When the number is not found,
    // found is false and the other fields keep their defaults.
    Row row(int number)
    {
        qv::TableCursor reports(store, qv::InternalTables::report());
        reports.open();
        Row r;
        r.found = reports.locate(QStringLiteral("Validation #"), number);
        if (r.found) {
            r.description = reports[QStringLiteral("Description")].asString();
            r.current = reports[QStringLiteral("Current")].asBoolean();
            r.configuration = reports[QStringLiteral("Configuration")].asString();
        }
        return r;
    }
    //! The number of the report called \a description (0 when there is none).
    int numberOf(const QString &description)
    {
        qv::TableCursor reports(store, qv::InternalTables::report());
        reports.open();
        return reports.locate(QStringLiteral("Description"), description)
                   ? reports[QStringLiteral("Validation #")].asInteger()
                   : 0;
    }

    static QStringList catalogue(const QStringList &more) { return QStringList{QStringLiteral("catalogue")} + more; }
    // Gives the first line that contains the text, or an empty string, so callers test isEmpty()
    // to check presence.
    static QString lineOf(const QString &output, const QString &containing)
    {
        for (const QString &line : output.split(u'\n'))
            if (line.contains(containing))
                return line;
        return {};
    }

    // Declared before store, so the store is closed before the directory is removed.
    QTemporaryDir dir;
    qv::StoreSession store;
    QString missing;
    QString clerkPrivate;
    QString adminPrivate;
    int customers = 0;
    QList<int> twins;
    int secret = 0;
    int mine = 0;
};

// quorvelctl with its standard input and standard error on a pseudo-terminal
// asks there, and the test answers as a person would.
using qv::test::TerminalRun;

} // namespace

// Names are searched with their quotes, so a group or a longer description does not match: "Stock"
// the group, for example, is not "Stocktake".
TEST_F(QuorvelctlCatalogue, ListsWhatTheReportsTreeShowsEachUser)
{
    struct Case { const char *who; QString input; QStringList args; QStringList shown; QStringList hidden; };
    const Case cases[] = {
        // Without Manage Reports: the private group and the linked, enabled groups.
        {"clerk", kClerk, {"list"}, {"Customers", "Twin", "Mine"}, {"Secret", "Stocktake", "Closed one"}},
        {"clerk, one group", kClerk, {"list", "--group", "PRIVATE"}, {"Mine"}, {"Customers", "Secret"}},
        // With it, every group (the tree starts without the user's own private ones).
        {"admin", kAdmin, {"list"}, {"Customers", "Secret", "Stocktake", "Closed one"}, {}},
        {"admin, one group", kAdmin, {"list", "--group", "Hidden"}, {"Secret"}, {"Customers"}},
    };
    for (const Case &c : cases) {
        const CtlRun run = quorvelctl(catalogue(c.args), c.input);
        EXPECT_EQ(run.exitCode, 0) << c.who << ": " << run.all().toStdString();
        for (const QString &name : c.shown)
            EXPECT_FALSE(lineOf(run.out, QLatin1Char('"') + name + QLatin1Char('"')).isEmpty()) << c.who << " sees " << name.toStdString() << "\n" << run.out.toStdString();
        for (const QString &name : c.hidden)
            EXPECT_FALSE(run.out.contains(QLatin1Char('"') + name + QLatin1Char('"'))) << c.who << " does not see " << name.toStdString();
    }

    // One line per report: number, group (PRIVATE for the user's own), description, disabled, file.
    const CtlRun run = quorvelctl(catalogue({QStringLiteral("list")}), kClerk);
    // Columns are padded with spaces, so empty parts are dropped before the five fields are
    // compared.
    const QStringList mineLine = lineOf(run.out, QStringLiteral("\"Mine\"")).split(u' ', Qt::SkipEmptyParts);
    EXPECT_EQ(mineLine, (QStringList{QString::number(mine), QStringLiteral("PRIVATE"), QStringLiteral("\"Mine\""),
                                     QStringLiteral("enabled"), kCustomerList}));
    // The private group's real name never shows; it is printed as PRIVATE.
    EXPECT_FALSE(run.out.contains(clerkPrivate));
}

// Exit code 1 is a refusal after logging on, and 2 is wrong usage of the command line.
TEST_F(QuorvelctlCatalogue, RefusesWhatTheTreeWouldNotOffer)
{
    struct Case { const char *what; QString input; QStringList args; int exitCode; QString says; };
    const Case cases[] = {
        {"bad password", QStringLiteral("clerk\nwrong\n"), {"list"}, 1, "Please check the Name and Password"},
        {"no credentials", QString(), {"status"}, 1, "a name and a password are needed"},
        {"a group the clerk does not see", kClerk, {"list", "--group", "Hidden"}, 1, "there is no report group 'Hidden'"},
        {"an unknown group", kAdmin, {"list", "--group", "Nope"}, 1, "there is no report group 'Nope'"},
        {"add without Manage Reports", kClerk, {"add", kCustomerList, "--group", "Sales", "--description", "X"}, 1,
         "needs the Manage Reports right"},
        {"add to a missing group", kAdmin, {"add", kCustomerList, "--group", "Nope", "--description", "X"}, 1,
         "Error: the group 'Nope' is missing (deleted elsewhere?)"},
        {"add without a name", kAdmin, {"add", kCustomerList, "--group", "Sales", "--description", "  "}, 1,
         "Error: Description cannot be empty"},
        {"init of a report the clerk does not see", kClerk, {"init", QString::number(secret)}, 1,
         QStringLiteral("there is no report '%1' among those you see").arg(secret)},
        {"init of no report", kAdmin, {"init", "Nothing like it"}, 1, "there is no report 'Nothing like it'"},
        {"add without its options", kAdmin, {"add", kCustomerList, "--group", "Sales"}, 2, "needs --group GROUP and --description TEXT"},
        {"an option of another command", kAdmin, {"list", "--description", "X"}, 2, "--description is only for catalogue add"},
        {"both answers", kAdmin, {"init", "Customers", "--keep-old", "--discard-old"}, 2, "exclude each other"},
        {"no report named", kAdmin, {"init"}, 2, "NUMBER|DESCRIPTION is missing"},
        {"unknown verb", kAdmin, {"frobnicate"}, 2, "unknown catalogue command"},
    };
    for (const Case &c : cases) {
        const CtlRun run = quorvelctl(catalogue(c.args), c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.all().toStdString();
        EXPECT_TRUE(run.all().contains(c.says)) << c.what << ": " << run.all().toStdString();
    }
    // Nothing was added by the refusals.
    EXPECT_EQ(numberOf(QStringLiteral("X")), 0);
}

TEST_F(QuorvelctlCatalogue, AddsAReportAndInitializesIt)
{
    // The description carries spaces on both sides; numberOf looks for it without them, which
    // proves it was trimmed.
    CtlRun run = quorvelctl(catalogue({QStringLiteral("add"), kCustomerList, QStringLiteral("--group"), QStringLiteral("Sales"),
                                       QStringLiteral("--description"), QStringLiteral("  ") + kQuoted + QStringLiteral(" ")}),
                            kAdmin);
    EXPECT_EQ(run.exitCode, 0) << run.all().toStdString();
    const int added = numberOf(kQuoted);
    ASSERT_GT(added, 0) << "the name is stored trimmed";
    EXPECT_TRUE(run.out.contains(QStringLiteral("Added report %1 \"%2\" to Sales").arg(added).arg(kQuoted))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Finished - no errors"))) << "the log is printed\n" << run.out.toStdString();
    // Initialization runs after the add and prints its log, ending with the success line.
    EXPECT_TRUE(run.out.trimmed().endsWith(QStringLiteral("Successfully initialised"))) << run.out.toStdString();
    EXPECT_TRUE(row(added).current);
    // The configuration starts with the same prefix as the stored setups built in the later tests.
    EXPECT_TRUE(row(added).configuration.startsWith(QStringLiteral("rCfg00")));

    // The new report is found by its description, quotes and star included.
    run = quorvelctl(catalogue({QStringLiteral("init"), kQuoted}), kAdmin);
    EXPECT_EQ(run.exitCode, 0) << run.all().toStdString();
    run = quorvelctl(catalogue({QStringLiteral("status")}), kAdmin);
    EXPECT_TRUE(lineOf(run.out, kQuoted).endsWith(QStringLiteral(" Done"))) << run.out.toStdString();

    // A missing file is refused as the report dialog refuses it: no row.
    run = quorvelctl(catalogue({QStringLiteral("add"), missing, QStringLiteral("--group"), QStringLiteral("Sales"),
                                QStringLiteral("--description"), QStringLiteral("Never")}),
                     kAdmin);
    EXPECT_EQ(run.exitCode, 1) << run.all().toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Error: The report file '%1' does not exist").arg(missing))) << run.all().toStdString();
    EXPECT_EQ(numberOf(QStringLiteral("Never")), 0);

    // A file that is no report: the row stays (as in the tree), initialization fails.
    const QString bad = dir.filePath(QStringLiteral("bad.rpt"));
    ASSERT_TRUE(qv::test::writeText(bad, QStringLiteral("not a report\n")));
    run = quorvelctl(catalogue({QStringLiteral("add"), bad, QStringLiteral("--group"), QStringLiteral("PRIVATE"),
                                QStringLiteral("--description"), QStringLiteral("Lost")}),
                     kAdmin);
    EXPECT_EQ(run.exitCode, 1) << run.all().toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Report Error: "))) << run.all().toStdString();
    const int lost = numberOf(QStringLiteral("Lost"));
    ASSERT_GT(lost, 0);
    EXPECT_FALSE(row(lost).current);
    EXPECT_TRUE(row(lost).configuration.isEmpty());

    // A report file removed after adding: "Could not be found/opened", the row as it was.
    const QString copy = dir.filePath(QStringLiteral("copy.rpt"));
    ASSERT_TRUE(QFile::copy(kCustomerList, copy));
    run = quorvelctl(catalogue({QStringLiteral("add"), copy, QStringLiteral("--group"), QStringLiteral("Sales"),
                                QStringLiteral("--description"), QStringLiteral("Copied")}),
                     kAdmin);
    EXPECT_EQ(run.exitCode, 0) << run.all().toStdString();
    const int copied = numberOf(QStringLiteral("Copied"));
    const Row before = row(copied);
    ASSERT_TRUE(QFile::remove(copy));
    run = quorvelctl(catalogue({QStringLiteral("init"), QStringLiteral("Copied")}), kAdmin);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Report Error: The report file: / %1 / Could not be found/opened").arg(copy)))
        << run.all().toStdString();
    EXPECT_EQ(row(copied).configuration, before.configuration);

    // ...in the administrator's private group, made on first use.
    run = quorvelctl(catalogue({QStringLiteral("list"), QStringLiteral("--group"), QStringLiteral("PRIVATE")}), kAdmin);
    EXPECT_EQ(run.exitCode, 1) << "the tree starts without private groups for an administrator";
    qv::TableCursor groups(store, qv::InternalTables::reportGroup());
    groups.open();
    ASSERT_TRUE(groups.locate(QStringLiteral("Report Group"), adminPrivate));
    EXPECT_EQ(groups[QStringLiteral("Description")].asString(), adminPrivate + QStringLiteral(" - Demo Administrator"));
}

TEST_F(QuorvelctlCatalogue, InitializesAReportNamedByNumberOrDescription)
{
    // Who may initialize: whoever sees the report.
    CtlRun run = quorvelctl(catalogue({QStringLiteral("init"), QStringLiteral("Customers")}), kClerk);
    EXPECT_EQ(run.exitCode, 0) << run.all().toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Finished - no errors"))) << run.out.toStdString();
    // Output to a pipe contains no escape character.
    EXPECT_FALSE(run.out.contains(QChar(0x1b))) << "no colours when piped";
    EXPECT_TRUE(row(customers).current);

    run = quorvelctl(catalogue({QStringLiteral("init"), QString::number(mine)}), kClerk);
    EXPECT_EQ(run.exitCode, 0) << run.all().toStdString();
    EXPECT_TRUE(row(mine).current);

    // A shared description lists the reports and refuses.
    run = quorvelctl(catalogue({QStringLiteral("init"), QStringLiteral("Twin")}), kClerk);
    EXPECT_EQ(run.exitCode, 2) << run.all().toStdString();
    for (const int twin : twins)
        EXPECT_FALSE(lineOf(run.err, QStringLiteral("%1 Sales").arg(twin, 6)).isEmpty()) << run.err.toStdString();
    for (const int twin : twins)
        EXPECT_FALSE(row(twin).current);

    // A missing file: the tree's "Report Error" message.
    run = quorvelctl(catalogue({QStringLiteral("init"), QString::number(twins[1])}), kClerk);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Could not be found/opened"))) << run.all().toStdString();
}

TEST_F(QuorvelctlCatalogue, TheOldSetupQuestionIsAnsweredByAFlagOrRefused)
{
    // An old stored setup with a "Defaults" section asks whether to keep its run sections.
    const QString old = QStringLiteral("rCfg00[Run Defaults]\r\nKeptValue=41\r\n");
    struct Case { const char *what; QStringList flags; int exitCode; QString says; bool written; bool kept; };
    const Case cases[] = {
        {"no answer and no terminal", {}, 1, "--keep-old or --discard-old", false, false},
        {"keep", {"--keep-old"}, 0, "Successfully initialised", true, true},
        {"discard", {"--discard-old"}, 0, "Successfully initialised", true, false},
    };
    for (const Case &c : cases) {
        // Each case gets its own report, so earlier cases do not change its row.
        const int number = addReport(QStringLiteral("Old %1").arg(QLatin1String(c.what)), QStringLiteral("Sales"), kCustomerList, old);
        const CtlRun run = quorvelctl(catalogue(QStringList{QStringLiteral("init"), QString::number(number)} + c.flags), kClerk);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.all().toStdString();
        EXPECT_TRUE(run.all().contains(c.says)) << c.what << ": " << run.all().toStdString();
        const Row r = row(number);
        EXPECT_EQ(r.current, c.written) << c.what;
        // A refusal leaves the old configuration as it was, so "KeptValue=41" is still there;
        // hence the check allows kept or not written.
        EXPECT_EQ(r.configuration == old, !c.written) << c.what << ": a refusal leaves the row as it was";
        EXPECT_EQ(r.configuration.contains(QStringLiteral("KeptValue=41")), c.kept || !c.written) << c.what;
    }
}

TEST_F(QuorvelctlCatalogue, StatusJudgesEveryVisibleReportWithoutInitializing)
{
    // Marked current but holding only the prefix, so status must call it bad while leaving it as
    // stored.
    const int broken = addReport(QStringLiteral("Broken"), QStringLiteral("Sales"), kCustomerList, QStringLiteral("rCfg00"), true);
    // A report whose file is saved again after its initialization.
    const QString changing = dir.filePath(QStringLiteral("changing.rpt"));
    ASSERT_TRUE(QFile::copy(kCustomerList, changing));
    addReport(QStringLiteral("Changed"), QStringLiteral("Sales"), changing);
    ASSERT_EQ(quorvelctl(catalogue({QStringLiteral("init"), QStringLiteral("Changed")}), kClerk).exitCode, 0);
    {
        QFile file(changing);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(60),
                                     QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(quorvelctl(catalogue({QStringLiteral("init"), QStringLiteral("Customers")}), kClerk).exitCode, 0);
    const CtlRun run = quorvelctl(catalogue({QStringLiteral("status")}), kClerk);
    EXPECT_EQ(run.exitCode, 0) << run.all().toStdString();
    struct Case { QString report; QString status; };
    const Case cases[] = {
        {QStringLiteral("\"Customers\""), QStringLiteral("Done")},
        {QStringLiteral("\"Mine\""), QStringLiteral("Flagged as 'not current' / Initialize")},
        {QStringLiteral("\"Broken\""), QStringLiteral("Cofiguration data missing or bad / Initialize")},
        {QStringLiteral("\"Changed\""), QStringLiteral("Record out of date (report has changed?) / Initialize")},
        {QStringLiteral("%1 Sales").arg(twins[1], 6), QStringLiteral("The report file: / %1 / Could not be found/opened").arg(missing)},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(lineOf(run.out, c.report).endsWith(c.status)) << c.report.toStdString() << "\n" << run.out.toStdString();
    // Secret is in the unlinked group, so the clerk's status leaves it out.
    EXPECT_FALSE(run.out.contains(QStringLiteral("\"Secret\"")));
    EXPECT_TRUE(row(broken).current) << "status initializes nothing";
    EXPECT_EQ(row(broken).configuration, QStringLiteral("rCfg00"));
    EXPECT_FALSE(row(mine).current);
}

// Runs the program on a pseudo-terminal and answers each prompt once it appears. The question
// pattern uses (.|\s)* to cross the line breaks between the message and the question.
TEST_F(QuorvelctlCatalogue, OnATerminalTheOldSetupQuestionIsAsked)
{
    const QString old = QStringLiteral("rCfg00[Run Defaults]\r\nKeptValue=41\r\n");
    struct Case { const char *typed; int exitCode; bool written; bool kept; };
    // "u" keeps the old sections, "d" drops them, and "c" cancels with exit 1 and leaves the row
    // unchanged.
    const Case cases[] = {
        {"u", 0, true, true},
        {"d", 0, true, false},
        {"c", 1, false, false},
    };
    for (const Case &c : cases) {
        const int number = addReport(QStringLiteral("Asked %1").arg(QLatin1String(c.typed)), QStringLiteral("Sales"), kCustomerList, old);
        TerminalRun run(catalogue({QStringLiteral("init"), QString::number(number)}), true);
        ASSERT_TRUE(run.answer(QStringLiteral("Name: "), QStringLiteral("clerk"))) << run.shown.toStdString();
        ASSERT_TRUE(run.answer(QStringLiteral("Password: "), QStringLiteral("clerk9pw"))) << run.shown.toStdString();
        ASSERT_TRUE(run.answer(QStringLiteral("The report record has old configuration data(.|\\s)*Use, Discard or Cancel \\[u/d/c\\]: "),
                               QLatin1String(c.typed)))
            << run.shown.toStdString();
        ASSERT_TRUE(run.process.waitForFinished(60000));
        EXPECT_EQ(run.process.exitCode(), c.exitCode) << c.typed << ": " << run.shown.toStdString();
        const Row r = row(number);
        EXPECT_EQ(r.current, c.written) << c.typed;
        EXPECT_EQ(r.configuration == old, !c.written) << c.typed;
        // A cancelled run leaves the old configuration, so "KeptValue=41" is still found.
        EXPECT_EQ(r.configuration.contains(QStringLiteral("KeptValue=41")), c.kept || !c.written) << c.typed;
    }
}
