// Making a delivered internal database, and what a check of a location reports.
#include "storefixture.h"

#include "store/datalocation.h"
#include "store/schema.h"
#include "store/sqldialect.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace qv;
using namespace qv::test;

namespace {

using DataLocationTest = StoreFixture;

// Joins a check's problems one per line for failure messages.
QString problems(const StoreCheck &check)
{
    return check.problems.join(QLatin1Char('\n'));
}

} // namespace

TEST_F(DataLocationTest, ANewDatabaseIsIntactWithItsGroupAndNoUsers)
{
    // An empty user table is how a new installation starts: not damage.
    const StoreLocation fresh = emptyLocation(QStringLiteral("fresh"));
    DataLocation::create(fresh, false);
    const StoreCheck check = DataLocation::check(fresh);
    // The fresh database must pass its own check and carry a positive schema version.
    EXPECT_TRUE(check.ok()) << problems(check).toStdString();
    EXPECT_GT(check.schemaVersion, 0);

    StoreSession made;
    made.open(fresh);
    TableCursor access(made, InternalTables::access());
    access.open();
    // One access row (the administrator group) and no users is the state a new installation starts
    // from.
    EXPECT_EQ(access.recordCount(), 1);
    EXPECT_TRUE(access.locate(QStringLiteral("Access Group"), DataLocation::adminGroup()));
    TableCursor users(made, InternalTables::user());
    users.open();
    EXPECT_EQ(users.recordCount(), 0);

    // A second creation on the same location must throw with this message and leave the user table
    // as it was. The cursor opened before the attempt counts it again.
    try {
        DataLocation::create(fresh, true);
        ADD_FAILURE() << "a second creation was not refused";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The location already holds an internal database"));
    }
    EXPECT_EQ(users.recordCount(), 0);
}

TEST_F(DataLocationTest, AHalfMadeLocationIsDamagedAndTheCheckSaysWhatIsMissing)
{
    struct Case
    {
        const char *what;
        QString damage; // a statement run on a delivered database; empty: the tables alone, as a first use makes them
        QString missing;
    };
    const Case cases[] = {
        {"tables without the group", QString(), QStringLiteral("the access group SystemAdmin is missing")},
        {"no group row", QStringLiteral("DELETE FROM %1").arg(SqlDialect::quoted(InternalTables::access().sqlName)),
         QStringLiteral("the access group SystemAdmin is missing")},
        {"a table dropped", QStringLiteral("DROP TABLE %1").arg(SqlDialect::quoted(InternalTables::report().sqlName)),
         QStringLiteral("table %1 (%2) is missing").arg(InternalTables::report().sqlName, InternalTables::report().fileName)},
        {"no schema version", QStringLiteral("DELETE FROM %1").arg(SqlDialect::quoted(Schema::versionTable())),
         QStringLiteral("no schema version")},
    };
    // Each case gets its own location, half1 to half4, so no case sees another's leftovers.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const StoreLocation target = emptyLocation(QStringLiteral("half%1").arg(++n));
        {
            StoreSession maker;
            if (c.damage.isEmpty()) {
                // Only a SQLite location is a folder, and it must exist before open can make the
                // tables in it.
                if (target.kind() == StoreLocation::Kind::SQLite)
                    ASSERT_TRUE(QDir().mkpath(target.text()));
                maker.open(target); // makes the tables, nothing in them
            } else {
                // The damage runs on a database that create has fully delivered, so each case
                // takes away exactly one part.
                DataLocation::create(target, true);
                maker.openAsIs(target);
                maker.execSql(c.damage, QStringLiteral("Test"));
            }
        }
        const StoreCheck check = DataLocation::check(target);
        EXPECT_FALSE(check.ok());
        // Other problems may be reported as well; only the expected one is required.
        EXPECT_TRUE(check.problems.contains(c.missing)) << problems(check).toStdString();
    }
}

#if !QV_STORE_BACKEND_PG
TEST_F(DataLocationTest, AKilledCreationLeavesNoDatabaseAndDoesNotStopTheNextOne)
{
    // What a creation killed half-way leaves: its own folder with a partial database.
    const StoreLocation target = emptyLocation(QStringLiteral("killed"));
    const QString left = target.text() + QStringLiteral("/.quorvel-create-12345");
    ASSERT_TRUE(QDir().mkpath(left));
    {
        StoreSession partial;
        // Opening a session on the leftover folder makes a partial database there, as a creation
        // killed half-way would.
        partial.open(StoreLocation::parse(left));
    }
    // Nothing exists yet at the target's own database file, so the check must report that the
    // folder holds no database.
    EXPECT_FALSE(QFileInfo::exists(target.sqliteFile()));
    const StoreCheck before = DataLocation::check(target);
    EXPECT_FALSE(before.ok());
    EXPECT_TRUE(before.problems.contains(QStringLiteral("the folder holds no internal database"))) << problems(before).toStdString();

    // Creation must succeed despite the leftover, and it must remove the leftover.
    DataLocation::create(target, true);
    EXPECT_TRUE(DataLocation::check(target).ok());
    EXPECT_FALSE(QFileInfo::exists(left));
    // Only the database itself is left in the folder: no log or build folder beside it.
    const QStringList entries = QDir(target.text()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(entries.contains(StoreLocation::sqliteFileName())) << entries.join(u' ').toStdString();
    for (const QString &entry : entries)
        EXPECT_FALSE(entry.startsWith(QLatin1String(".quorvel-create-"))) << entry.toStdString();
}
#endif
