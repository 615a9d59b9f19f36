// The table store's cursors, run once on SQLite and once on PostgreSQL.
#include "storefixture.h"

#include "store/filterexpression.h"
#include "store/storeerror.h"
#include "store/tableschema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace qv;
using namespace qv::test;

namespace {

class CursorTest : public StoreFixture
{
protected:
    void addUser(TableCursor &users, const QString &name, const QString &group, std::optional<bool> suspended)
    {
        users.insert();
        users[QStringLiteral("User Name")].setString(name);
        users[QStringLiteral("Access Group")].setString(group);
        users[QStringLiteral("Full Name")].setString(name + QStringLiteral(" Full"));
        if (suspended)
            users[QStringLiteral("Suspended")].setBoolean(*suspended);
        users.post();
    }

    QStringList names(TableCursor &cursor, const QString &field)
    {
        QStringList seen;
        for (bool more = cursor.findFirst(); more; more = cursor.findNext())
            seen << cursor[field].asString();
        return seen;
    }

    template<typename F>
    StoreErrorCode errorOf(F &&operation)
    {
        try {
            operation();
        } catch (const StoreError &e) {
            return e.code();
        }
        return StoreErrorCode(0);
    }
};

} // namespace

TEST_F(CursorTest, CountersGrowAndAreNeverReusedAfterADelete)
{
    TableCursor sessions(session, InternalTables::session());
    sessions.open();
    const int first = addSession(sessions, QStringLiteral("ann"), QStringLiteral("Sales"));
    const int second = addSession(sessions, QStringLiteral("bob"), QStringLiteral("Sales"));
    EXPECT_GT(second, first);
    ASSERT_TRUE(sessions.locate(QStringLiteral("Validation #"), second));
    sessions.remove(); // the highest number goes
    const int third = addSession(sessions, QStringLiteral("cy"), QStringLiteral("Sales"));
    EXPECT_GT(third, second);

    // Filtering by the number of a deleted session yields no row.
    sessions.setFilter(QStringLiteral("[Validation #] = %1").arg(second));
    sessions.setFiltered(true);
    EXPECT_FALSE(sessions.findFirst());
    EXPECT_EQ(sessions.recordCount(), 0);
    // The counter is the store's to give.
    sessions.setFiltered(false);
    sessions.findFirst();
    sessions.edit();
    EXPECT_EQ(errorOf([&] { sessions[QStringLiteral("Validation #")].setInteger(99); }), StoreErrorCode::ReadOnlyField);
    sessions.cancel();
}

TEST_F(CursorTest, FilterConventionsSelectTheRowsTheProgramExpects)
{
    TableCursor sessions(session, InternalTables::session());
    sessions.open();
    const int ann = addSession(sessions, QStringLiteral("ann"), QStringLiteral("Sales"));
    addSession(sessions, QStringLiteral("ann"), QStringLiteral("Sales"));
    addSession(sessions, QString(), QString()); // a free row
    addSession(sessions, QStringLiteral("Ann"), QStringLiteral("Sales"));
    struct Case { QString filter; int count; };
    const QList<Case> cases = {
        {QStringLiteral("[User Name] = 'ann'"), 2},
        {QStringLiteral("[User Name] = '' AND [Access Group] = ''"), 1},
        {QStringLiteral("[Validation #] = %1").arg(ann), 1},
        {QStringLiteral("[Access Group] = '~~!!~~ @'"), 0},
        {QStringLiteral("[Validation #] < 990000000"), 4},
        {QStringLiteral("([User Name] <> 'an*')"), 2},
    };
    sessions.setFiltered(true);
    for (const Case &c : cases) {
        sessions.setFilter(c.filter);
        EXPECT_EQ(sessions.recordCount(), c.count) << c.filter.toStdString();
    }
    // The empty-group filter matches nothing on every table with the field.
    for (const TableDef *table : InternalTables::all()) {
        if (!table->field(QStringLiteral("Access Group")))
            continue;
        TableCursor cursor(session, *table);
        cursor.open();
        cursor.setFilter(QStringLiteral("[Access Group] = '~~!!~~ @'"));
        cursor.setFiltered(true);
        EXPECT_FALSE(cursor.findFirst()) << table->fileName.toStdString();
    }
}

TEST_F(CursorTest, BooleansReadByTheirTextAndEmptyIsNeitherTrueNorFalse)
{
    TableCursor users(session, InternalTables::user());
    users.open();
    addUser(users, QStringLiteral("active"), QStringLiteral("Sales"), false);
    addUser(users, QStringLiteral("blank"), QStringLiteral("Sales"), std::nullopt);
    addUser(users, QStringLiteral("held"), QStringLiteral("Sales"), true);
    struct Case { QString user; QString text; };
    for (const Case &c : {Case{"active", "False"}, Case{"blank", ""}, Case{"held", "True"}}) {
        ASSERT_TRUE(users.locate(QStringLiteral("User Name"), c.user));
        EXPECT_EQ(users[QStringLiteral("Suspended")].asString(), c.text) << c.user.toStdString();
    }
    users.setFilter(QStringLiteral("NOT [Suspended]"));
    users.setFiltered(true);
    EXPECT_EQ(names(users, QStringLiteral("User Name")), QStringList{QStringLiteral("active")});
    users.setFilter(QStringLiteral("[Suspended]"));
    EXPECT_EQ(names(users, QStringLiteral("User Name")), QStringList{QStringLiteral("held")});
}

TEST_F(CursorTest, RowsComeInKeyOrderAndTwoCursorsKeepTheirOwnPlace)
{
    TableCursor users(session, InternalTables::user());
    users.open();
    for (const char *name : {"mia", "Zed", "ann", "bob"})
        addUser(users, QString::fromLatin1(name), QStringLiteral("Sales"), false);
    // By name, exactly (upper case first, as the bytes order them).
    EXPECT_EQ(names(users, QStringLiteral("User Name")), (QStringList{"Zed", "ann", "bob", "mia"}));

    TableCursor links(session, InternalTables::groupLink());
    links.open();
    for (const char *group : {"Zeta", "Alpha", "Mid"}) {
        links.insert();
        links[QStringLiteral("Access Group")].setString(QStringLiteral("Sales"));
        links[QStringLiteral("Report Group")].setString(QString::fromLatin1(group));
        links[QStringLiteral("Disabled")].setBoolean(false);
        links.post();
    }
    links.setFilter(QStringLiteral("[Validation #] < 990000000"));
    links.setFiltered(true);
    ASSERT_TRUE(links.findLast());
    EXPECT_EQ(links[QStringLiteral("Report Group")].asString(), QStringLiteral("Mid")); // the newest link

    TableCursor second(session, InternalTables::user());
    second.open();
    second.setFilter(QStringLiteral("[User Name] = 'bob'"));
    second.setFiltered(true);
    ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
    ASSERT_TRUE(second.findFirst());
    EXPECT_EQ(users[QStringLiteral("User Name")].asString(), QStringLiteral("ann"));
    EXPECT_TRUE(users.findNext());
    EXPECT_EQ(users[QStringLiteral("User Name")].asString(), QStringLiteral("bob"));
    EXPECT_EQ(second.recordCount(), 1);
    EXPECT_FALSE(second.findNext());
    EXPECT_EQ(second[QStringLiteral("User Name")].asString(), QStringLiteral("bob"));
}

TEST_F(CursorTest, LocateIsExactAndRespectsTheFilter)
{
    TableCursor users(session, InternalTables::user());
    users.open();
    addUser(users, QStringLiteral("O'Brien"), QStringLiteral("Sales"), false);
    addUser(users, QStringLiteral("star*"), QStringLiteral("HR"), false);
    addUser(users, QStringLiteral("starling"), QStringLiteral("HR"), false);
    EXPECT_FALSE(users.locate(QStringLiteral("User Name"), QStringLiteral("o'brien")));
    EXPECT_FALSE(users.locate(QStringLiteral("User Name"), QStringLiteral("O'Brie")));
    EXPECT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("O'Brien")));

    // Names built into filters through the quoting helper match themselves only.
    users.setFiltered(true);
    users.setFilter(filterEquals(QStringLiteral("User Name"), QStringLiteral("star*")));
    EXPECT_EQ(names(users, QStringLiteral("User Name")), QStringList{QStringLiteral("star*")});
    users.setFilter(filterEquals(QStringLiteral("User Name"), QStringLiteral("O'Brien")));
    EXPECT_EQ(names(users, QStringLiteral("User Name")), QStringList{QStringLiteral("O'Brien")});

    users.setFilter(QStringLiteral("[Access Group] = 'HR'"));
    EXPECT_FALSE(users.locate(QStringLiteral("User Name"), QStringLiteral("O'Brien")));
    EXPECT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("starling")));
}

TEST_F(CursorTest, ABadFilterIsAnErrorAndKeepsThePreviousFilter)
{
    TableCursor users(session, InternalTables::user());
    users.open();
    addUser(users, QStringLiteral("ann"), QStringLiteral("Sales"), false);
    users.setFilter(QStringLiteral("[User Name] = 'ann'"));
    users.setFiltered(true);
    try {
        users.setFilter(QStringLiteral("[User Name] = 'ann"));
        FAIL() << "an unterminated text was taken";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.code(), StoreErrorCode::FilterSyntax);
        EXPECT_TRUE(e.message().contains(QStringLiteral("[User Name] = 'ann"))) << e.message().toStdString();
    }
    EXPECT_EQ(users.filter(), QStringLiteral("[User Name] = 'ann'"));
    EXPECT_EQ(users.recordCount(), 1);
}

TEST_F(CursorTest, TooLongTextIsAnErrorAndNothingIsWritten)
{
    TableCursor users(session, InternalTables::user());
    users.open();
    users.insert();
    try {
        users[QStringLiteral("User Name")].setString(QString(21, QLatin1Char('x')));
        FAIL() << "a 21-character name was taken";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.code(), StoreErrorCode::TooLong);
        EXPECT_TRUE(e.message().contains(QStringLiteral("User Name")));
    }
    users.cancel();
    EXPECT_EQ(users.recordCount(), 0);
    // 20 characters fit, and text keeps every character.
    addUser(users, QString(20, QChar(0x00e9)), QStringLiteral("Sales"), false);
    ASSERT_TRUE(users.findFirst());
    EXPECT_EQ(users[QStringLiteral("User Name")].asString(), QString(20, QChar(0x00e9)));
    // Empty text is stored as empty text, never as nothing.
    EXPECT_FALSE(users[QStringLiteral("Password")].value().isNull());
}

TEST_F(CursorTest, ValuesOfEveryKindRoundTrip)
{
    TableCursor reports(session, InternalTables::report());
    reports.open();
    QString big = QStringLiteral("rCfg00[Report]\r\nTitle=Sales\r\n");
    while (big.size() < 200000)
        big += QStringLiteral("Key%1=value with 'quotes' and \u00e9\r\n").arg(big.size());
    const QDateTime stamp(QDate(2026, 3, 31), QTime(23, 59, 58, 123));
    reports.insert();
    reports[QStringLiteral("Description")].setString(QStringLiteral("Monthly sales"));
    reports[QStringLiteral("Report File")].setString(QStringLiteral("/reports/sales.rpt"));
    reports[QStringLiteral("Current")].setBoolean(true);
    reports[QStringLiteral("File Time Stamp")].setDateTime(stamp);
    reports[QStringLiteral("Configuration")].setString(big);
    reports.post();

    auto other = openOtherSession();
    TableCursor reader(*other, InternalTables::report());
    reader.open();
    ASSERT_TRUE(reader.hasRow());
    EXPECT_EQ(reader.memo(QStringLiteral("Configuration")), big);
    EXPECT_EQ(reader[QStringLiteral("File Time Stamp")].asDateTime(), stamp);
    EXPECT_TRUE(reader[QStringLiteral("Current")].asBoolean());
    EXPECT_TRUE(reader[QStringLiteral("Disabled")].isNull());

    TableCursor users(session, InternalTables::user());
    users.open();
    addUser(users, QStringLiteral("ann"), QStringLiteral("Sales"), false);
    users.edit();
    users[QStringLiteral("Password Last Changed")].setDate(QDate(1980, 1, 1));
    users[QStringLiteral("Not Used")].setInteger(-2147483647 - 1);
    users.post();
    TableCursor again(*other, InternalTables::user());
    again.open();
    EXPECT_EQ(again[QStringLiteral("Password Last Changed")].asDate(), QDate(1980, 1, 1));
    EXPECT_EQ(again[QStringLiteral("Not Used")].asInteger(), INT32_MIN);

    TableCursor access(session, InternalTables::access());
    access.open();
    access.insert();
    EXPECT_THROW(access[QStringLiteral("Max Password Days")].setInteger(40000), StoreError);
    access.cancel();
}

TEST_F(CursorTest, OtherProcessesChangesAreSeenAtTheNextFind)
{
    TableCursor mine(session, InternalTables::session());
    mine.open();
    const int own = addSession(mine, QStringLiteral("ann"), QStringLiteral("Sales"));
    mine.setFilter(QStringLiteral("[Validation #] = %1").arg(own));
    mine.setFiltered(true);
    mine.refresh();

    auto other = openOtherSession();
    TableCursor theirs(*other, InternalTables::session());
    theirs.open();
    ASSERT_TRUE(theirs.locate(QStringLiteral("Validation #"), own)); // a kill from another workstation
    theirs.remove();
    const int added = addSession(theirs, QStringLiteral("bob"), QStringLiteral("HR"));

    EXPECT_FALSE(mine.findFirst()); // the heartbeat's find notices the kill
    mine.setFiltered(false);
    EXPECT_TRUE(mine.locate(QStringLiteral("Validation #"), added));
    EXPECT_EQ(mine.recordCount(), 1);
}

TEST_F(CursorTest, EditingARowAnotherProcessDeletedFailsAndDeletesMoveOn)
{
    TableCursor users(session, InternalTables::user());
    users.open();
    for (const char *name : {"ann", "bob", "cy"})
        addUser(users, QString::fromLatin1(name), QStringLiteral("Sales"), false);
    ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("bob")));
    const Bookmark bob = users.bookmark();
    users.remove();
    EXPECT_EQ(users[QStringLiteral("User Name")].asString(), QStringLiteral("cy")); // the next row is current
    EXPECT_FALSE(users.gotoBookmark(bob));

    ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
    const Bookmark ann = users.bookmark();
    users.edit();
    users[QStringLiteral("Full Name")].setString(QStringLiteral("Ann Changed"));
    {
        auto other = openOtherSession();
        TableCursor theirs(*other, InternalTables::user());
        theirs.open();
        ASSERT_TRUE(theirs.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
        theirs.remove();
    }
    EXPECT_EQ(errorOf([&] { users.post(); }), StoreErrorCode::RowDeleted);
    users.cancel();
    EXPECT_FALSE(users.gotoBookmark(ann));
    EXPECT_EQ(users.recordCount(), 1);

    ASSERT_TRUE(users.findFirst());
    const Bookmark cy = users.bookmark();
    users.findLast();
    EXPECT_TRUE(users.gotoBookmark(cy));
    users.remove();
    EXPECT_FALSE(users.hasRow());
    EXPECT_TRUE(users.eof());
}

TEST_F(CursorTest, AConditionalPostWritesOnlyWhileTheFieldHoldsWhatWasExpected)
{
    TableCursor users(session, InternalTables::user());
    users.open();
    for (const char *name : {"ann", "bob"})
        addUser(users, QString::fromLatin1(name), QStringLiteral("Sales"), false);
    auto other = openOtherSession();
    TableCursor theirs(*other, InternalTables::user());
    theirs.open();
    const auto theyWrite = [&](const char *field, const QVariant &value) {
        ASSERT_TRUE(theirs.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
        theirs.edit();
        theirs[QString::fromLatin1(field)].setString(value.toString());
        theirs.post();
    };
    ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
    const QString read = users[QStringLiteral("Full Name")].asString();

    // Another writer changed the field: nothing is written, the row is read again as stored.
    theyWrite("Full Name", QStringLiteral("Theirs"));
    users.edit();
    users[QStringLiteral("Full Name")].setString(QStringLiteral("Mine"));
    users[QStringLiteral("Access Group")].setString(QStringLiteral("Mine"));
    EXPECT_FALSE(users.postIf(QStringLiteral("Full Name"), read));
    EXPECT_EQ(users.state(), TableCursor::State::Browse);
    EXPECT_EQ(users[QStringLiteral("Full Name")].asString(), QStringLiteral("Theirs"));
    EXPECT_EQ(users[QStringLiteral("Access Group")].asString(), QStringLiteral("Sales"));

    // A change of another field does not stand in the way.
    theyWrite("Access Group", QStringLiteral("Admin"));
    users.edit();
    users[QStringLiteral("Full Name")].setString(QStringLiteral("Mine"));
    EXPECT_TRUE(users.postIf(QStringLiteral("Full Name"), QStringLiteral("Theirs")));
    ASSERT_TRUE(theirs.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
    EXPECT_EQ(theirs[QStringLiteral("Full Name")].asString(), QStringLiteral("Mine"));
    EXPECT_EQ(theirs[QStringLiteral("Access Group")].asString(), QStringLiteral("Admin"));

    // An unchanged row only reports whether the condition holds; a deleted row is an error.
    users.edit();
    EXPECT_TRUE(users.postIf(QStringLiteral("Full Name"), QStringLiteral("Mine")));
    users.edit();
    EXPECT_FALSE(users.postIf(QStringLiteral("Full Name"), QStringLiteral("Theirs")));
    users.edit();
    users[QStringLiteral("Full Name")].setString(QStringLiteral("Gone"));
    theirs.remove();
    EXPECT_EQ(errorOf([&] { users.postIf(QStringLiteral("Full Name"), QStringLiteral("Mine")); }), StoreErrorCode::RowDeleted);
    users.cancel();
    EXPECT_EQ(errorOf([&] { users.postIf(QStringLiteral("Full Name"), QString()); }), StoreErrorCode::NotEditing);
}

TEST_F(CursorTest, MovingAwayFromAChangedRowPostsItAndCancelRestoresIt)
{
    TableCursor users(session, InternalTables::user());
    users.open();
    for (const char *name : {"ann", "bob"})
        addUser(users, QString::fromLatin1(name), QStringLiteral("Sales"), false);
    ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("ann")));
    users.edit();
    users[QStringLiteral("Full Name")].setString(QStringLiteral("Ann Posted"));
    ASSERT_TRUE(users.findNext()); // writes ann before moving to bob
    users.edit();
    users[QStringLiteral("Full Name")].setString(QStringLiteral("Bob Dropped"));
    users.cancel();
    EXPECT_EQ(users[QStringLiteral("Full Name")].asString(), QStringLiteral("bob Full"));

    auto other = openOtherSession();
    TableCursor theirs(*other, InternalTables::user());
    theirs.open();
    EXPECT_EQ(theirs[QStringLiteral("Full Name")].asString(), QStringLiteral("Ann Posted"));
    ASSERT_TRUE(theirs.findNext());
    EXPECT_EQ(theirs[QStringLiteral("Full Name")].asString(), QStringLiteral("bob Full"));

    // An insert that is cancelled leaves the cursor where it was.
    users.insert();
    users[QStringLiteral("User Name")].setString(QStringLiteral("cy"));
    users.cancel();
    EXPECT_EQ(users[QStringLiteral("User Name")].asString(), QStringLiteral("bob"));
    EXPECT_EQ(users.recordCount(), 2);
}

TEST_F(CursorTest, ValuesAreMadeTheFieldsOwnKindOnBothStores)
{
    TableCursor users(session, InternalTables::user());
    users.open();
    users.insert();
    users[QStringLiteral("User Name")].setString(QStringLiteral("ann"));
    users[QStringLiteral("Suspended")].setInteger(1);
    users[QStringLiteral("Password Last Changed")].setDateTime(QDateTime(QDate(2026, 5, 6), QTime(23, 30)));
    EXPECT_EQ(errorOf([&] { users[QStringLiteral("Not Used")].setBoolean(true); }), StoreErrorCode::WrongType);
    EXPECT_EQ(errorOf([&] { users[QStringLiteral("Password Last Changed")].setInteger(5); }), StoreErrorCode::WrongType);
    EXPECT_EQ(errorOf([&] { users[QStringLiteral("Suspended")].setString(QStringLiteral("Yes")); }), StoreErrorCode::WrongType);
    EXPECT_EQ(errorOf([&] { users[QStringLiteral("Suspended")].setInteger(2); }), StoreErrorCode::WrongType);
    users.post();
    auto other = openOtherSession();
    TableCursor reader(*other, InternalTables::user());
    reader.open();
    EXPECT_EQ(reader[QStringLiteral("Suspended")].asString(), QStringLiteral("True"));
    EXPECT_EQ(reader[QStringLiteral("Password Last Changed")].asDate(), QDate(2026, 5, 6));
    // Characters, not UTF-16 units, count against a field's size.
    users.edit();
    EXPECT_NO_THROW(users[QStringLiteral("User Name")].setString(QString(20, QChar(0xd83d)).replace(QChar(0xd83d), QStringLiteral("\U0001F600"))));
    users.cancel();
}

TEST_F(CursorTest, ACursorKeptOpenAcrossASessionReopenDoesNotFreeAnotherCursorsLock)
{
    TableCursor early(session, InternalTables::user());
    early.open();
    session.open(location); // the session starts over: its locks with it
    TableCursor late(session, InternalTables::user());
    late.open();
    early.close();
    auto other = openOtherSession();
    TableCursor exclusive(*other, InternalTables::user());
    exclusive.setExclusive(true);
    EXPECT_EQ(errorOf([&] { exclusive.open(); }), StoreErrorCode::TableInUse);
}

TEST_F(CursorTest, ExclusiveUseWaitsForNoOtherProcessAndMaintenanceNeedsIt)
{
    auto other = openOtherSession();
    TableCursor theirs(*other, InternalTables::user());
    theirs.open();

    TableCursor mine(session, InternalTables::user());
    mine.setExclusive(true);
    EXPECT_EQ(errorOf([&] { mine.open(); }), StoreErrorCode::TableInUse);
    EXPECT_FALSE(mine.isOpen());
    EXPECT_EQ(errorOf([&] { session.pack(InternalTables::user()); }), StoreErrorCode::TableInUse);
    // Other tables are free.
    EXPECT_NO_THROW(session.reindex(InternalTables::session()));

    theirs.close();
    mine.open();
    EXPECT_TRUE(mine.isOpen());
    TableCursor late(*other, InternalTables::user());
    EXPECT_EQ(errorOf([&] { late.open(); }), StoreErrorCode::TableExclusive);
    // This process's own cursors do not stand in its way.
    TableCursor alsoMine(session, InternalTables::user());
    EXPECT_NO_THROW(alsoMine.open());
    EXPECT_NO_THROW(session.pack(InternalTables::user()));
    alsoMine.close();
    mine.close();
    EXPECT_NO_THROW(late.open());
}

TEST_F(CursorTest, TablesAndFieldsCarryTheProgramsNames)
{
    const StoreCheck check = session.check();
    EXPECT_TRUE(check.ok()) << check.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(check.schemaVersion, 1);
    // What an administrator sees with sqlite3 or psql.
    const QString connection = QStringLiteral("raw");
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(isPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection);
        if (isPostgres()) {
            const QUrl url(location.text());
            raw.setHostName(url.host());
            raw.setPort(url.port());
            raw.setUserName(url.userName());
            raw.setDatabaseName(url.path().mid(1));
        } else {
            raw.setDatabaseName(location.sqliteFile());
        }
        ASSERT_TRUE(raw.open());
        for (const char *table : {"user", "access", "rptgroup", "grp-link", "session", "report", "aliaslst"})
            EXPECT_TRUE(raw.tables().contains(QString::fromLatin1(table))) << table;
        const QSqlRecord record = raw.record(QStringLiteral("session"));
        EXPECT_GE(record.indexOf(QStringLiteral("Validation #")), 0);
        EXPECT_GE(record.indexOf(QStringLiteral("Next Update Due")), 0);
        QSqlQuery query(raw);
        ASSERT_TRUE(query.exec(QStringLiteral("UPDATE \"qv_schema\" SET version = 99")));
    }
    QSqlDatabase::removeDatabase(connection);
    StoreSession newer;
    try {
        newer.open(location);
        FAIL() << "a database of a newer release was opened";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.code(), StoreErrorCode::SchemaTooNew);
    }
}

TEST(StoreError, BoxTextShowsCodeMessageAndContextLines)
{
    const StoreError e(StoreErrorCode::CannotOpen, QStringLiteral("cannot open"),
                       {QStringLiteral("first"), QString(), QStringLiteral("second"), QStringLiteral("third"),
                        QStringLiteral("fourth")});
    EXPECT_EQ(e.context().size(), 3);
    EXPECT_EQ(e.boxText(), QStringLiteral("ERROR 200 'cannot open'\r\n    first\r\n    second\r\n    third"));
}
