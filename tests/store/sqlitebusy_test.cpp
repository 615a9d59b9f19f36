// What only the embedded store does: wait for a database another process is writing.
#include "storefixture.h"

#include "store/storeerror.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace qv;
using namespace qv::test;

namespace {
class SqliteBusyTest : public StoreFixture
{};
} // namespace

TEST_F(SqliteBusyTest, ABusyDatabaseIsWaitedForThenReported)
{
    StoreSession waiting;
    waiting.setBusyWait(300);
    waiting.open(location);
    TableCursor sessions(waiting, InternalTables::session());
    sessions.open();
    {
        QSqlDatabase blocker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("blocker"));
        blocker.setDatabaseName(location.sqliteFile());
        ASSERT_TRUE(blocker.open());
        QSqlQuery hold(blocker);
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        try {
            addSession(sessions, QStringLiteral("ann"), QStringLiteral("Sales"));
            ADD_FAILURE() << "a busy database was written";
        } catch (const StoreError &e) {
            EXPECT_EQ(e.code(), StoreErrorCode::Busy) << e.message().toStdString();
        }
        sessions.cancel();
        ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("blocker"));
    EXPECT_GT(addSession(sessions, QStringLiteral("ann"), QStringLiteral("Sales")), 0); // free again: it goes through
}
