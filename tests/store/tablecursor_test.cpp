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

TEST_F(CursorTest, AConditionalPostWritesOnlyWhileTheNamedFieldsAreAsRead)
{
    const QString name = QStringLiteral("User Name");
    const QString due = QStringLiteral("Next Update Due");
    const QString last = QStringLiteral("Last Update");
    const QStringList claim{name, due};
    const QDateTime stale(QDate(2026, 12, 1), QTime(8, 30, 15, 250));
    TableCursor mine(session, InternalTables::session());
    mine.open();
    const int withDue = addSession(mine, QString(), QString());
    mine.edit();
    mine[due].setDateTime(stale);
    mine.post();
    const int withoutDue = addSession(mine, QString(), QString()); // no due time: the condition is on a null
    auto other = openOtherSession();
    TableCursor theirs(*other, InternalTables::session());
    theirs.open();

    for (const int row : {withDue, withoutDue}) {
        SCOPED_TRACE(row);
        // Both read the free row, both claim it: the first wins, the second is told and sees the winner's row.
        ASSERT_TRUE(mine.locate(QStringLiteral("Validation #"), row));
        ASSERT_TRUE(theirs.locate(QStringLiteral("Validation #"), row));
        theirs.edit();
        theirs[name].setString(QStringLiteral("bob"));
        theirs[due].setDateTime(stale.addDays(20));
        mine.edit();
        mine[name].setString(QStringLiteral("ann"));
        mine[due].setDateTime(stale.addDays(10));
        EXPECT_TRUE(theirs.postIfUnchanged(claim));
        EXPECT_FALSE(mine.postIfUnchanged(claim));
        EXPECT_EQ(mine.state(), TableCursor::State::Browse);
        EXPECT_EQ(mine[name].asString(), QStringLiteral("bob"));
        EXPECT_EQ(mine[due].asDateTime(), stale.addDays(20));

        // A change to a field outside the condition does not stand in the way.
        mine.edit();
        mine[name].setString(QStringLiteral("ann"));
        theirs.edit();
        theirs[last].setDateTime(stale);
        theirs.post();
        EXPECT_TRUE(mine.postIfUnchanged(claim));
        ASSERT_TRUE(theirs.locate(QStringLiteral("Validation #"), row));
        EXPECT_EQ(theirs[name].asString(), QStringLiteral("ann"));
        EXPECT_EQ(theirs[last].asDateTime(), stale);
    }

    // With nothing changed it only tells whether the row is still as read.
    ASSERT_TRUE(mine.locate(QStringLiteral("Validation #"), withDue));
    mine.edit();
    EXPECT_TRUE(mine.postIfUnchanged(claim));
    mine.edit();
    ASSERT_TRUE(theirs.locate(QStringLiteral("Validation #"), withDue));
    theirs.edit();
    theirs[name].setString(QStringLiteral("cy"));
    theirs.post();
    EXPECT_FALSE(mine.postIfUnchanged(claim));
    EXPECT_EQ(mine[name].asString(), QStringLiteral("cy"));

    // A row deleted meanwhile is not written; a row being inserted is posted as usual.
    ASSERT_TRUE(mine.locate(QStringLiteral("Validation #"), withoutDue));
    mine.edit();
    mine[name].setString(QStringLiteral("dee"));
    ASSERT_TRUE(theirs.locate(QStringLiteral("Validation #"), withoutDue));
    theirs.remove();
    EXPECT_FALSE(mine.postIfUnchanged(claim));
    EXPECT_FALSE(mine.locate(QStringLiteral("Validation #"), withoutDue));
    mine.insert();
    mine[name].setString(QStringLiteral("eve"));
    EXPECT_TRUE(mine.postIfUnchanged(claim));
    EXPECT_GT(mine[QStringLiteral("Validation #")].asInteger(), withoutDue);

    mine.edit();
    EXPECT_EQ(errorOf([&] { mine.postIfUnchanged({QStringLiteral("No Such Field")}); }), StoreErrorCode::UnknownField);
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

TEST_F(CursorTest, ReadRowsGivesTheFilteredRowsInCursorOrderWithoutMovingTheCursor)
{
    TableCursor users(session, InternalTables::user());
    users.open();
    for (const char *name : {"mia", "Zed", "ann", "bob", "O'Brien"})
        addUser(users, QString::fromLatin1(name), name[0] == 'b' || name[0] == 'O' ? QStringLiteral("HR") : QStringLiteral("Sales"),
                name[0] == 'b' ? std::optional<bool>() : std::optional<bool>(name[0] == 'Z'));
    ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("bob")));

    struct Case
    {
        const char *filter;
        bool filtered;
        QList<QVariantList> rows; //!< User Name, Suspended
    };
    const Case cases[] = {
        {"", false, {{"O'Brien", false}, {"Zed", true}, {"ann", false}, {"bob", QVariant()}, {"mia", false}}},
        {"[Access Group] = 'HR'", false, {{"O'Brien", false}, {"Zed", true}, {"ann", false}, {"bob", QVariant()}, {"mia", false}}},
        {"[Access Group] = 'HR'", true, {{"O'Brien", false}, {"bob", QVariant()}}},
        {"[Suspended]", true, {{"Zed", true}}},
        {"[Access Group] = 'None'", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        users.setFilter(QString::fromLatin1(c.filter));
        users.setFiltered(c.filtered);
        const QVector<QVariantList> rows = users.readRows({QStringLiteral("User Name"), QStringLiteral("Suspended")});
        ASSERT_EQ(rows.size(), c.rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][0].toString(), c.rows[i][0].toString());
            EXPECT_EQ(rows[i][1].isNull(), c.rows[i][1].isNull()) << i;
            if (!c.rows[i][1].isNull()) {
                EXPECT_EQ(rows[i][1].toBool(), c.rows[i][1].toBool()) << i;
            }
        }
        // The same rows as a walk with the finds, and the cursor still where it was.
        QStringList walked = names(users, QStringLiteral("User Name"));
        QStringList read;
        for (const QVariantList &r : rows)
            read << r[0].toString();
        EXPECT_EQ(read, walked);
    }
    users.setFiltered(false);
    ASSERT_TRUE(users.locate(QStringLiteral("User Name"), QStringLiteral("bob")));
    users.readRows({QStringLiteral("User Name")});
    EXPECT_EQ(users[QStringLiteral("User Name")].asString(), QStringLiteral("bob"));
    EXPECT_TRUE(users.findNext());
    EXPECT_EQ(users[QStringLiteral("User Name")].asString(), QStringLiteral("mia"));

    // A row being edited keeps its unposted change.
    users.edit();
    users[QStringLiteral("Full Name")].setString(QStringLiteral("changed"));
    users.readRows({QStringLiteral("Full Name")});
    EXPECT_EQ(users.state(), TableCursor::State::Edit);
    EXPECT_EQ(users[QStringLiteral("Full Name")].asString(), QStringLiteral("changed"));
    users.cancel();

    // Timestamps come typed, unknown fields are an error.
    TableCursor reports(session, InternalTables::report());
    reports.open();
    reports.insert();
    reports[QStringLiteral("Description")].setString(QStringLiteral("R"));
    reports[QStringLiteral("File Time Stamp")].setDateTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    reports.post();
    const QVector<QVariantList> stamped = reports.readRows({QStringLiteral("File Time Stamp"), QStringLiteral("Validation #")});
    ASSERT_EQ(stamped.size(), 1);
    EXPECT_EQ(stamped[0][0].toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    EXPECT_EQ(stamped[0][1].toInt(), reports[QStringLiteral("Validation #")].asInteger());
    EXPECT_EQ(errorOf([&] { reports.readRows({QStringLiteral("No Such Field")}); }), StoreErrorCode::UnknownField);
}
