/*
 * Tests the rules behind the report add, edit and save-as dialog: the caption, group list,
 * starting values and enabled controls in each mode, which inputs okClick refuses and with what
 * message, and which row it writes when it accepts. Each test works on a scratch store with one
 * report cursor opened in SetUp, which the rules read from and write through. Helpers insert or
 * remove groups through cursors of their own and read report rows back through the shared cursor.
 * Tests change the session's user number, full name or manage-reports right before building a
 * ReportDialogRules with forAdd, forEdit or forSaveAs. okClick returns an empty string on success,
 * otherwise the message.
 */
#include "catalogue/reportdialogrules.h"

#include "shell/shellfixture.h"
#include "store/sqldialect.h"
#include "store/storeerror.h"
#include "store/tableschema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <optional>

namespace qv::test {
namespace {

// Report File value that expected rows hold when no file was chosen, as the add and edit cases
// show; a chosen file is stored as its path.
const QString noFile = QStringLiteral("<empty>");

//! One report row as stored.
struct ReportRow
{
    QString description;
    QString group;
    QString file;
    // Field order matters: tests build rows by position as description, group, file, disabled,
    // current, configuration, stamp, leaving off the trailing ones.
    bool disabled = false;
    bool current = false;
    // Empty defaults let short brace lists describe rows with no configuration and no time stamp.
    QString configuration = {};
    // An invalid stamp means addReport writes no time stamp, and currentRow turns a null column
    // back into an invalid one, so the two compare equal.
    QDateTime stamp = {};

    // Compares every field, so an expected row matches only if configuration and stamp match too.
    friend bool operator==(const ReportRow &, const ReportRow &) = default;
};

} // namespace
} // namespace qv::test

namespace qv {
// Lets GoogleTest print a group entry as {text, key} in failure messages.
void PrintTo(const ReportGroupEntry &entry, std::ostream *os)
{
    *os << '{' << entry.text.toStdString() << ", " << entry.key.toStdString() << '}';
}
} // namespace qv

namespace qv::test {
namespace {

// Prints every column, the stamp in ISO form, so a failed row comparison shows which one differs.
void PrintTo(const ReportRow &row, std::ostream *os)
{
    *os << '{' << row.description.toStdString() << " | " << row.group.toStdString() << " | "
        << row.file.toStdString() << " | disabled " << row.disabled << " | current " << row.current << " | "
        << row.configuration.toStdString() << " | " << row.stamp.toString(Qt::ISODate).toStdString() << '}';
}

//! A report catalogue on a scratch store, a user "ann" (number 7) and a report file on disk.
class ReportDialogRulesTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Name, full name and number feed the private group: user 7 owns key prv7, whose
        // description later tests expect as "prv7 - Ann O'Neil".
        session.userName = QStringLiteral("ann");
        session.fullName = QStringLiteral("Ann O'Neil");
        session.userNumber = 7;
        session.accessGroup = QStringLiteral("Staff");
        // Built only after the base fixture has set up the store, which is why the form data is
        // held in an optional.
        reports.emplace(data.ownSession);
        // Every test inserts, locates and walks rows through this one cursor, the same one handed
        // to the rules.
        reports->ReportTbl.open();
        reportFile = scratchDir() + QStringLiteral("/sales.rpt");
        // A real file is needed because okClick refuses a newly chosen report file that is not on
        // disk.
        ASSERT_TRUE(writeText(reportFile, QStringLiteral("title: Sales\n")));
    }

    void addGroup(const QString &key, const QString &description)
    {
        // A separate cursor, so adding a group leaves the report cursor where it stands.
        TableCursor groups(data.ownSession, InternalTables::reportGroup());
        groups.open();
        groups.insert();
        groups.field(QStringLiteral("Report Group")).setString(key);
        groups.field(QStringLiteral("Description")).setString(description);
        groups.field(QStringLiteral("Disabled")).setBoolean(false);
        groups.post();
    }

    void removeGroup(const QString &key)
    {
        TableCursor groups(data.ownSession, InternalTables::reportGroup());
        groups.open();
        // ASSERT in a void helper only returns from the helper on failure; the calling test goes
        // on.
        ASSERT_TRUE(groups.locate(QStringLiteral("Report Group"), key));
        groups.remove();
    }

    //! Adds a report row and leaves the report cursor on it.
    void addReport(const ReportRow &row)
    {
        // Works on the shared cursor, so forEdit and forSaveAs called right after see this row.
        TableCursor &t = reports->ReportTbl;
        t.insert();
        t.field(QStringLiteral("Description")).setString(row.description);
        t.field(QStringLiteral("Report Group")).setString(row.group);
        t.field(QStringLiteral("Report File")).setString(row.file);
        t.field(QStringLiteral("Disabled")).setBoolean(row.disabled);
        t.field(QStringLiteral("Current")).setBoolean(row.current);
        t.field(QStringLiteral("Configuration")).setString(row.configuration);
        // Left null when the stamp is invalid, matching how currentRow reads it back.
        if (row.stamp.isValid())
            t.field(QStringLiteral("File Time Stamp")).setDateTime(row.stamp);
        t.post();
    }

    ReportRow currentRow()
    {
        TableCursor &t = reports->ReportTbl;
        // Configuration is read through memo rather than through its field, and a null stamp
        // becomes an invalid QDateTime to match ReportRow's default.
        return {t.field(QStringLiteral("Description")).asString(), t.field(QStringLiteral("Report Group")).asString(),
                t.field(QStringLiteral("Report File")).asString(), t.field(QStringLiteral("Disabled")).asBoolean(),
                t.field(QStringLiteral("Current")).asBoolean(), t.memo(QStringLiteral("Configuration")),
                t.field(QStringLiteral("File Time Stamp")).isNull()
                    ? QDateTime()
                    : t.field(QStringLiteral("File Time Stamp")).asDateTime()};
    }

    //! Every report row, in key order.
    QList<ReportRow> allReports()
    {
        QList<ReportRow> rows;
        TableCursor &t = reports->ReportTbl;
        // Walking the shared cursor moves it, so afterwards it no longer stands on the row a test
        // just wrote.
        for (bool found = t.findFirst(); found; found = t.findNext())
            rows.append(currentRow());
        return rows;
    }

    //! Every report group as key and description.
    QList<QPair<QString, QString>> allGroups()
    {
        QList<QPair<QString, QString>> rows;
        // Own cursor, so listing groups does not move the report cursor.
        TableCursor groups(data.ownSession, InternalTables::reportGroup());
        groups.open();
        for (bool found = groups.findFirst(); found; found = groups.findNext())
            rows.append({groups.field(QStringLiteral("Report Group")).asString(),
                         groups.field(QStringLiteral("Description")).asString()});
        return rows;
    }

    std::optional<TrptFormData> reports;
    QString reportFile;
    // Fixed stamp, so an expected row compares exactly with the one stored.
    const QDateTime stamp{QDate(2026, 3, 4), QTime(10, 20, 30)};
};

// --- What the dialog shows in each mode ---------------------------------------

TEST_F(ReportDialogRulesTest, AddModeShowsTheGivenGroupByKeyOrAsPrivateAndLocksTheList)
{
    struct Case { int user; QString group; QString shown; };
    // The key is prv and the user number, compared on at most five characters: for user 7, prv71,
    // prv8 and PRV7 differ from prv7 and show by key; for 123 the key cuts to prv12, so prv129
    // also shows PRIVATE while the four-character prv1 does not.
    const Case cases[] = {
        {7, QStringLiteral("Sales"), QStringLiteral("Sales")},
        {7, QStringLiteral("prv7"), QStringLiteral("PRIVATE")},
        {7, QStringLiteral("prv71"), QStringLiteral("prv71")},
        {7, QStringLiteral("prv8"), QStringLiteral("prv8")},
        {7, QStringLiteral("PRV7"), QStringLiteral("PRV7")},
        {123, QStringLiteral("prv123"), QStringLiteral("PRIVATE")},
        {123, QStringLiteral("prv129"), QStringLiteral("PRIVATE")}, // only the first five characters count
        {123, QStringLiteral("prv1"), QStringLiteral("prv1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        session.userNumber = c.user;
        // In add mode the list holds only the given group, locked at index 0, and name, file and
        // disabled start blank.
        const ReportDialogRules rules = ReportDialogRules::forAdd(session, data.ownSession, reports->ReportTbl, c.group);
        EXPECT_EQ(rules.caption(), QStringLiteral("Add Report"));
        EXPECT_EQ(rules.groups(), (QList<ReportGroupEntry>{{c.shown, c.group}}));
        EXPECT_EQ(rules.initialGroupIndex(), 0);
        EXPECT_FALSE(rules.groupListEnabled());
        EXPECT_TRUE(rules.reportFileEnabled());
        EXPECT_TRUE(rules.disabledBoxEnabled());
        EXPECT_EQ(rules.initialName(), QString());
        EXPECT_EQ(rules.initialReportFile(), QString());
        EXPECT_FALSE(rules.initialDisabled());
    }
}

TEST_F(ReportDialogRulesTest, EditModeShowsTheRowAndLetsOnlyReportManagersChangeTheFile)
{
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    // Posted disabled, so initialDisabled must come back true.
    addReport({QStringLiteral("Monthly"), QStringLiteral("Sales"), reportFile, true});
    for (const bool manager : {false, true}) {
        SCOPED_TRACE(manager);
        // Only the manage-reports right decides whether the file box is enabled; the group list
        // stays locked either way.
        session.rights.manageReports = manager;
        const ReportDialogRules rules =
            ReportDialogRules::forEdit(session, data.ownSession, reports->ReportTbl, QStringLiteral("Sales"));
        EXPECT_EQ(rules.caption(), QStringLiteral("Edit Report"));
        EXPECT_EQ(rules.initialName(), QStringLiteral("Monthly"));
        EXPECT_EQ(rules.initialReportFile(), reportFile);
        EXPECT_TRUE(rules.initialDisabled());
        // The entry shows the key Sales, not its description Sales reports.
        EXPECT_EQ(rules.groups(), (QList<ReportGroupEntry>{{QStringLiteral("Sales"), QStringLiteral("Sales")}}));
        EXPECT_FALSE(rules.groupListEnabled());
        EXPECT_EQ(rules.reportFileEnabled(), manager);
    }
}

TEST_F(ReportDialogRulesTest, SaveAsListsPrivateFirstAndOtherGroupsOnlyForReportManagers)
{
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    // User 12 owns key prv12.
    session.userNumber = 12;
    addGroup(QStringLiteral("prv12"), QStringLiteral("prv12 - Ann O'Neil"));
    // prv123 is not listed in any case below: its first five characters match prv12, and PRIVATE
    // appears once.
    addGroup(QStringLiteral("prv123"), QStringLiteral("prv123 - Bob")); // another user's, but it begins like ours
    addGroup(QStringLiteral("prv8"), QStringLiteral("prv8 - Cy"));
    addGroup(QStringLiteral("Acct's *"), QStringLiteral("Accounts"));
    // The source row is disabled and current; save-as takes its name, but the disabled box still
    // starts unchecked.
    addReport({QStringLiteral("Monthly"), QStringLiteral("Sales"), reportFile, true, true,
               QStringLiteral("rCfg00x"), stamp});
    struct Case { bool manager; QList<ReportGroupEntry> groups; bool listEnabled; bool boxEnabled; bool boxChecked; };
    // For managers PRIVATE comes first, then Accounts, Sales reports and prv8 - Cy, other groups
    // shown by description; without the right only PRIVATE is offered and both list and disabled
    // box are locked.
    const Case cases[] = {
        {true,
         {{QStringLiteral("PRIVATE"), QStringLiteral("prv12")},
          {QStringLiteral("Accounts"), QStringLiteral("Acct's *")},
          {QStringLiteral("Sales reports"), QStringLiteral("Sales")},
          {QStringLiteral("prv8 - Cy"), QStringLiteral("prv8")}},
         true, true, false},
        {false, {{QStringLiteral("PRIVATE"), QStringLiteral("prv12")}}, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.manager);
        session.rights.manageReports = c.manager;
        const ReportDialogRules rules = ReportDialogRules::forSaveAs(session, data.ownSession, reports->ReportTbl,
                                                                     reportFile, QStringLiteral("[A]\r\nx=1\r\n"));
        EXPECT_EQ(rules.caption(), QStringLiteral("Add Report"));
        EXPECT_EQ(rules.initialName(), QStringLiteral("Monthly"));
        EXPECT_EQ(rules.initialReportFile(), reportFile);
        // The file box is locked in save-as whatever the right.
        EXPECT_FALSE(rules.reportFileEnabled());
        EXPECT_EQ(rules.groups(), c.groups);
        EXPECT_EQ(rules.groupListEnabled(), c.listEnabled);
        EXPECT_EQ(rules.disabledBoxEnabled(), c.boxEnabled);
        EXPECT_EQ(rules.initialDisabled(), c.boxChecked);
    }
}

// --- Ok refused: a message and nothing written ---------------------------------

TEST_F(ReportDialogRulesTest, OkRefusesBadInputAndWritesNothing)
{
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    // A quoted key for the star case below: O'B* is taken as a literal key, so it does not match
    // O'Brien.
    addGroup(QStringLiteral("O'Brien"), QStringLiteral("Quoted"));
    addReport({QStringLiteral("Existing"), QStringLiteral("Sales"), reportFile});
    const QString missingFile = scratchDir() + QStringLiteral("/none.rpt");
    enum class Mode { Add, Edit };
    struct Case
    {
        const char *what;
        Mode mode;
        QString group;
        QString name;
        QString file;
        QString message;
    };
    // Blank names count as empty; group keys match exactly and by case; 31 characters exceed the
    // 30 limit; a folder counts as a missing file; the 201-character path gets the length message
    // although it does not exist either, so length is checked before existence.
    const Case cases[] = {
        {"empty name", Mode::Add, QStringLiteral("Sales"), QString(), QString(),
         QStringLiteral("Description cannot be empty")},
        {"blank name", Mode::Add, QStringLiteral("Sales"), QStringLiteral(" \t  "), QString(),
         QStringLiteral("Description cannot be empty")},
        {"blank name in edit", Mode::Edit, QStringLiteral("Sales"), QStringLiteral("   "), reportFile,
         QStringLiteral("Description cannot be empty")},
        {"missing group", Mode::Add, QStringLiteral("Gone"), QStringLiteral("Monthly"), QString(),
         QStringLiteral("the group 'Gone' is missing (deleted elsewhere?)")},
        {"group differs in case", Mode::Add, QStringLiteral("sales"), QStringLiteral("Monthly"), QString(),
         QStringLiteral("the group 'sales' is missing (deleted elsewhere?)")},
        {"group with a star is not a pattern", Mode::Add, QStringLiteral("O'B*"), QStringLiteral("Monthly"),
         QString(), QStringLiteral("the group 'O'B*' is missing (deleted elsewhere?)")},
        {"31 characters", Mode::Add, QStringLiteral("Sales"), QString(31, QLatin1Char('n')), QString(),
         QStringLiteral("Description cannot be longer than 30 characters")},
        {"file that does not exist", Mode::Add, QStringLiteral("Sales"), QStringLiteral("Monthly"), missingFile,
         QStringLiteral("The report file '%1' does not exist").arg(missingFile)},
        {"folder as file", Mode::Add, QStringLiteral("Sales"), QStringLiteral("Monthly"), scratchDir(),
         QStringLiteral("The report file '%1' does not exist").arg(scratchDir())},
        {"path longer than its column", Mode::Add, QStringLiteral("Sales"), QStringLiteral("Monthly"),
         QString(201, QLatin1Char('p')), QStringLiteral("The report file name cannot be longer than 200 characters")},
    };
    session.rights.manageReports = true;
    // Taken once: every refused case must leave both tables exactly as they were.
    const QList<ReportRow> before = allReports();
    const auto groupsBefore = allGroups();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Repositioned each time because allReports in the previous case moved the cursor off
        // Existing.
        ASSERT_TRUE(reports->ReportTbl.locate(QStringLiteral("Description"), QStringLiteral("Existing")));
        ReportDialogRules rules = c.mode == Mode::Add
            ? ReportDialogRules::forAdd(session, data.ownSession, reports->ReportTbl, c.group)
            : ReportDialogRules::forEdit(session, data.ownSession, reports->ReportTbl, c.group);
        // Input is name, file, group index and the disabled flag.
        EXPECT_EQ(rules.okClick({c.name, c.file, 0, false}), c.message);
        // statusText puts Error: ahead of the message for display.
        EXPECT_EQ(ReportDialogRules::statusText(c.message), QStringLiteral("Error: ") + c.message);
        EXPECT_EQ(allReports(), before);
        EXPECT_EQ(allGroups(), groupsBefore);
    }
}

TEST_F(ReportDialogRulesTest, SaveAsToAGroupDeletedMeanwhileIsRefused)
{
    session.rights.manageReports = true;
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    addReport({QStringLiteral("Monthly"), QStringLiteral("Sales"), reportFile, false, true, QStringLiteral("rCfg00x"), stamp});
    ReportDialogRules rules =
        ReportDialogRules::forSaveAs(session, data.ownSession, reports->ReportTbl, reportFile, QStringLiteral("x"));
    // PRIVATE and Sales, so index 1 below picks Sales.
    ASSERT_EQ(rules.groups().size(), 2);
    // The group disappears after the list was built; okClick must check it again when writing.
    removeGroup(QStringLiteral("Sales"));
    const QList<ReportRow> before = allReports();
    EXPECT_EQ(rules.okClick({QStringLiteral("Copy"), reportFile, 1, false}),
              QStringLiteral("the group 'Sales' is missing (deleted elsewhere?)"));
    EXPECT_EQ(allReports(), before);
}

// --- Ok accepted: the row written ---------------------------------------------

TEST_F(ReportDialogRulesTest, AddWritesANewRowThatIsNotCurrent)
{
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    addGroup(QStringLiteral("Tom's *"), QStringLiteral("Quoted"));
    addGroup(QStringLiteral("prv7"), QStringLiteral("mine"));
    const QString thirty = QString(30, QChar(0x00FC)); // "ü" thirty times
    struct Case
    {
        const char *what;
        QString group;
        ReportDialogInput input;
        ReportRow row;
    };
    // The name is trimmed; an empty file is stored as the marker and the marker itself is kept;
    // quotes, percent and stars pass literally; thirty non-ASCII characters are within the 30
    // limit.
    const Case cases[] = {
        {"no file chosen", QStringLiteral("Sales"), {QStringLiteral("  Monthly  "), QString(), 0, false},
         {QStringLiteral("Monthly"), QStringLiteral("Sales"), noFile}},
        {"the <empty> marker kept", QStringLiteral("Sales"), {QStringLiteral("Weekly"), noFile, 0, true},
         {QStringLiteral("Weekly"), QStringLiteral("Sales"), noFile, true}},
        {"a chosen file", QStringLiteral("Sales"), {QStringLiteral("Daily"), reportFile, 0, false},
         {QStringLiteral("Daily"), QStringLiteral("Sales"), reportFile}},
        {"quotes and stars in the group", QStringLiteral("Tom's *"),
         {QStringLiteral("It's \"50%\" *done*"), QString(), 0, false},
         {QStringLiteral("It's \"50%\" *done*"), QStringLiteral("Tom's *"), noFile}},
        {"30 non-ASCII characters", QStringLiteral("prv7"), {thirty, QString(), 0, false},
         {thirty, QStringLiteral("prv7"), noFile}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Add needs no source row, so each case builds its rules straight after the last insert.
        ReportDialogRules rules = ReportDialogRules::forAdd(session, data.ownSession, reports->ReportTbl, c.group);
        ASSERT_EQ(rules.okClick(c.input), QString());
        // Expected rows leave current false: added rows are not current.
        EXPECT_EQ(currentRow(), c.row) << "the cursor stands on the new row";
        // The number is set on insert and must be positive; locating by it rereads the stored row,
        // not the cursor's buffer.
        const int number = reports->ReportTbl.field(QStringLiteral("Validation #")).asInteger();
        EXPECT_GT(number, 0);
        ASSERT_TRUE(reports->ReportTbl.locate(QStringLiteral("Validation #"), number));
        EXPECT_EQ(currentRow(), c.row) << "as stored";
    }
    // One row per case, so no case overwrote an earlier one.
    EXPECT_EQ(allReports().size(), qsizetype(std::size(cases)));
}

TEST_F(ReportDialogRulesTest, EditChangesNameFileAndDisabledOnly)
{
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    const QString other = scratchDir() + QStringLiteral("/other.rpt");
    ASSERT_TRUE(writeText(other, QStringLiteral("title: Other\n")));
    // Expected rows start from this, so current, configuration and stamp must survive the edit
    // unchanged.
    const ReportRow original{QStringLiteral("Monthly"), QStringLiteral("Sales"), reportFile, false, true,
                             QStringLiteral("rCfg00[A]"), stamp};
    struct Case
    {
        const char *what;
        bool manager;
        ReportDialogInput input;
        QString file;
    };
    // Clearing the file stores the marker as add does; without the right the file given is the
    // row's own and stays.
    const Case cases[] = {
        {"manager picks another file", true, {QStringLiteral(" Renamed "), other, 0, true}, other},
        {"manager clears the file", true, {QStringLiteral("Renamed"), QString(), 0, true}, noFile},
        {"without the right the file stays", false, {QStringLiteral("Renamed"), reportFile, 0, true}, reportFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        session.rights.manageReports = c.manager;
        addReport(original);
        ReportDialogRules rules =
            ReportDialogRules::forEdit(session, data.ownSession, reports->ReportTbl, QStringLiteral("Sales"));
        ASSERT_EQ(rules.okClick(c.input), QString());
        ReportRow expected = original;
        expected.description = QStringLiteral("Renamed");
        expected.disabled = true;
        expected.file = c.file;
        EXPECT_EQ(currentRow(), expected);
        // Deletes the edited row so the next case adds a fresh original and the cursor stands on
        // it.
        reports->ReportTbl.remove();
    }
}

TEST_F(ReportDialogRulesTest, EditOfARowMissingItsFileKeepsThatPath)
{
    // The path shown is the row's own; only a newly chosen file has to exist.
    session.rights.manageReports = true;
    const QString gone = scratchDir() + QStringLiteral("/gone.rpt");
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    addReport({QStringLiteral("Monthly"), QStringLiteral("Sales"), gone});
    ReportDialogRules rules =
        ReportDialogRules::forEdit(session, data.ownSession, reports->ReportTbl, QStringLiteral("Sales"));
    // The unchanged path passes although the file is gone, unlike a newly chosen one.
    ASSERT_EQ(rules.okClick({QStringLiteral("Monthly 2"), gone, 0, false}), QString());
    EXPECT_EQ(currentRow().file, gone);
}

TEST_F(ReportDialogRulesTest, SaveAsWritesACurrentCopyWithTheSetupAndStamp)
{
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    addGroup(QStringLiteral("Other"), QStringLiteral("Other reports"));
    // Windows line ends and non-ASCII text must be stored as given, after the rCfg00 prefix.
    const QString setup = QStringLiteral("[Run Options]\r\nTitle=Ünïcode 'x'\r\n");
    struct Case
    {
        const char *what;
        bool manager;
        ReportDialogInput input;
        ReportRow row;
        QList<QPair<QString, QString>> groupsAfter;
    };
    const QList<QPair<QString, QString>> shared{{QStringLiteral("Other"), QStringLiteral("Other reports")},
                                                {QStringLiteral("Sales"), QStringLiteral("Sales reports")}};
    QList<QPair<QString, QString>> withPrivate = shared;
    // A private group's description is its key, a dash and the user's full name.
    withPrivate.append({QStringLiteral("prv7"), QStringLiteral("prv7 - Ann O'Neil")});
    // Index 1 picks Other from PRIVATE, Other, Sales and the manager's disabled flag is kept;
    // without the right the group is prv7 and disabled stays false although true was passed. Every
    // copy is current, takes the source stamp and replaces the old configuration with the new
    // setup.
    const Case cases[] = {
        {"manager into a shared group", true, {QStringLiteral("Copy"), reportFile, 1, true},
         {QStringLiteral("Copy"), QStringLiteral("Other"), reportFile, true, true,
          QStringLiteral("rCfg00") + setup, stamp},
         shared},
        {"user without the right: private group made on first use", false,
         {QStringLiteral("Mine"), reportFile, 0, true},
         {QStringLiteral("Mine"), QStringLiteral("prv7"), reportFile, false, true,
          QStringLiteral("rCfg00") + setup, stamp},
         withPrivate},
        {"second time it exists already", false, {QStringLiteral("Mine 2"), reportFile, 0, false},
         {QStringLiteral("Mine 2"), QStringLiteral("prv7"), reportFile, false, true,
          QStringLiteral("rCfg00") + setup, stamp},
         withPrivate},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        session.rights.manageReports = c.manager;
        // A fresh source row each case; earlier copies stay, so the third case finds prv7 already
        // made and adds no group.
        addReport({QStringLiteral("Original"), QStringLiteral("Sales"), reportFile, false, true,
                   QStringLiteral("rCfg00old"), stamp});
        ReportDialogRules rules =
            ReportDialogRules::forSaveAs(session, data.ownSession, reports->ReportTbl, reportFile, setup);
        ASSERT_EQ(rules.okClick(c.input), QString());
        EXPECT_EQ(currentRow(), c.row);
        EXPECT_EQ(allGroups(), c.groupsAfter);
    }
}

TEST_F(ReportDialogRulesTest, ThePrivateGroupsDescriptionIsCutToItsFieldForLongFullNames)
{
    // One character outside the basic plane, held as two UTF-16 units.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    struct Case
    {
        const char *what;
        QString fullName;
        QString description;
    };
    // "prv7 - " leaves 23 of the field's 30 characters for the full name.
    const Case cases[] = {
        {"short name", QStringLiteral("Ann"), QStringLiteral("prv7 - Ann")},
        {"name that just fits", QString(23, QLatin1Char('a')), QStringLiteral("prv7 - ") + QString(23, QLatin1Char('a'))},
        {"longest full name", QString(40, QLatin1Char('b')), QStringLiteral("prv7 - ") + QString(23, QLatin1Char('b'))},
        {"pair that just fits", QString(22, QLatin1Char('c')) + smile + QStringLiteral("dd"),
         QStringLiteral("prv7 - ") + QString(22, QLatin1Char('c')) + smile},
        {"pair never cut in half", QString(23, QLatin1Char('e')) + smile,
         QStringLiteral("prv7 - ") + QString(23, QLatin1Char('e'))},
    };
    // Without the right save-as makes prv7, so each case writes a new description for it.
    session.rights.manageReports = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        session.fullName = c.fullName;
        ReportDialogRules rules =
            ReportDialogRules::forSaveAs(session, data.ownSession, reports->ReportTbl, reportFile, QStringLiteral("[A]"));
        ASSERT_EQ(rules.okClick({QStringLiteral("Mine"), reportFile, 0, false}), QString());
        EXPECT_EQ(currentRow().group, QStringLiteral("prv7"));
        EXPECT_EQ(allGroups(), (QList<QPair<QString, QString>>{{QStringLiteral("prv7"), c.description}}));
        // Removed so the next case creates it again with its own full name.
        removeGroup(QStringLiteral("prv7"));
    }
}

TEST_F(ReportDialogRulesTest, LengthLimitsCountCharactersAsTheStoreDoes)
{
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    const QString smile = QString::fromUcs4(U"\U0001F600");
    struct Case
    {
        const char *what;
        QString name;
        QString message;
    };
    // Code points are counted: thirty emoji, sixty UTF-16 units, pass; thirty letters and one
    // emoji make 31 and are refused.
    const Case cases[] = {
        {"30 characters outside the basic plane", smile.repeated(30), QString()},
        {"29 letters and a pair", QString(29, QLatin1Char('n')) + smile, QString()},
        {"31 characters outside the basic plane", smile.repeated(31),
         QStringLiteral("Description cannot be longer than 30 characters")},
        {"30 letters and a pair", QString(30, QLatin1Char('n')) + smile,
         QStringLiteral("Description cannot be longer than 30 characters")},
    };
    session.rights.manageReports = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<ReportRow> before = allReports();
        ReportDialogRules rules =
            ReportDialogRules::forAdd(session, data.ownSession, reports->ReportTbl, QStringLiteral("Sales"));
        EXPECT_EQ(rules.okClick({c.name, QString(), 0, false}), c.message);
        // On success the cursor stands on the new row; on refusal the table must be unchanged.
        if (c.message.isEmpty()) {
            EXPECT_EQ(currentRow().description, c.name);
        } else {
            EXPECT_EQ(allReports(), before);
        }
    }
}

TEST_F(ReportDialogRulesTest, APrivateGroupWrittenElsewhereMeanwhileIsNotListedTwice)
{
    // Another session writes the same private group between this one's look-up
    // and its insert: the store runs that session's insert just before ours.
    data.ownSession.execSql(
        QStringLiteral("CREATE TRIGGER qv_twin BEFORE INSERT ON %1 "
                       "WHEN NEW.\"Report Group\" = 'prv7' AND NOT EXISTS "
                       "(SELECT 1 FROM %1 WHERE \"Report Group\" = 'prv7') "
                       "BEGIN INSERT INTO %1 (\"Report Group\", \"Description\", \"Disabled\") "
                       "VALUES ('prv7', 'prv7 - elsewhere', 0); END")
            .arg(SqlDialect::quoted(InternalTables::reportGroup().sqlName)),
        QStringLiteral("Test"));
    session.rights.manageReports = false;
    ReportDialogRules rules =
        ReportDialogRules::forSaveAs(session, data.ownSession, reports->ReportTbl, reportFile, QStringLiteral("[A]"));
    ASSERT_EQ(rules.okClick({QStringLiteral("Mine"), reportFile, 0, false}), QString());
    EXPECT_EQ(currentRow().group, QStringLiteral("prv7"));
    // Only the row written elsewhere remains, and the report still names prv7.
    EXPECT_EQ(allGroups(), (QList<QPair<QString, QString>>{{QStringLiteral("prv7"), QStringLiteral("prv7 - elsewhere")}}));

    // The other way round the other session's row comes later: this session
    // keeps its own (the other one takes its twin back when it looks).
    const QString table = SqlDialect::quoted(InternalTables::reportGroup().sqlName);
    // Trigger dropped and group removed so the second run starts with no prv7.
    data.ownSession.execSql(QStringLiteral("DROP TRIGGER qv_twin"), QStringLiteral("Test"));
    removeGroup(QStringLiteral("prv7"));
    // The description check stops the trigger firing again on the row it inserts.
    data.ownSession.execSql(
        QStringLiteral("CREATE TRIGGER qv_later AFTER INSERT ON %1 "
                       "WHEN NEW.\"Report Group\" = 'prv7' AND NEW.\"Description\" <> 'prv7 - later' "
                       "BEGIN INSERT INTO %1 (\"Report Group\", \"Description\", \"Disabled\") "
                       "VALUES ('prv7', 'prv7 - later', 0); END")
            .arg(table),
        QStringLiteral("Test"));
    ReportDialogRules first =
        ReportDialogRules::forSaveAs(session, data.ownSession, reports->ReportTbl, reportFile, QStringLiteral("[A]"));
    ASSERT_EQ(first.okClick({QStringLiteral("Mine 2"), reportFile, 0, false}), QString());
    // Both rows remain: this session's own and the one added after it.
    EXPECT_EQ(allGroups(), (QList<QPair<QString, QString>>{{QStringLiteral("prv7"), QStringLiteral("prv7 - Ann O'Neil")},
                                                           {QStringLiteral("prv7"), QStringLiteral("prv7 - later")}}));
}

// --- Store failures -----------------------------------------------------------

TEST_F(ReportDialogRulesTest, EditOfARowDeletedElsewhereGivesAMessageAndWritesNothing)
{
    addGroup(QStringLiteral("Sales"), QStringLiteral("Sales reports"));
    addReport({QStringLiteral("Keep"), QStringLiteral("Sales"), reportFile});
    addReport({QStringLiteral("Monthly"), QStringLiteral("Sales"), reportFile});
    ReportDialogRules rules =
        ReportDialogRules::forEdit(session, data.ownSession, reports->ReportTbl, QStringLiteral("Sales"));
    {
        // A second cursor deletes the row the rules were built on, so okClick writes to a row that
        // no longer exists.
        TableCursor other(data.ownSession, InternalTables::report());
        other.open();
        ASSERT_TRUE(other.locate(QStringLiteral("Description"), QStringLiteral("Monthly")));
        other.remove();
    }
    const QString message = rules.okClick({QStringLiteral("Renamed"), reportFile, 0, false});
    // Only the prefix is fixed; the rest is the store's error text.
    EXPECT_TRUE(message.startsWith(QStringLiteral("The report could not be saved: "))) << message.toStdString();
    // The failed write leaves the cursor in browse state, not mid-edit.
    EXPECT_EQ(reports->ReportTbl.state(), TableCursor::State::Browse);
    // Keep is untouched and Monthly stays deleted.
    EXPECT_EQ(allReports(), (QList<ReportRow>{{QStringLiteral("Keep"), QStringLiteral("Sales"), reportFile}}));
}

} // namespace
} // namespace qv::test
