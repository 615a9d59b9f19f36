// What only the server store does: losing its connection.
#include "storefixture.h"

#include "store/storeerror.h"
#include "store/tablelocks.h"
#include "support/pgserver.h"

#include <QSqlQuery>

using namespace qv;
using namespace qv::test;

namespace {
class PgConnectionTest : public StoreFixture
{};
} // namespace

TEST_F(PgConnectionTest, ALostConnectionIsReportedOnceAndMadeAgainAtTheNextOperation)
{
    TableCursor sessions(session, InternalTables::session());
    sessions.open();
    const int own = addSession(sessions, QStringLiteral("ann"), QStringLiteral("Sales"));

    // The server ends every other connection to this database.
    auto other = openOtherSession();
    other->execSql(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                  "WHERE datname = current_database() AND pid <> pg_backend_pid()"),
                   QStringLiteral("Kill"));
    try {
        sessions.findFirst();
        FAIL() << "the lost connection went unnoticed";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.code(), StoreErrorCode::ConnectionLost) << e.message().toStdString();
    }
    EXPECT_TRUE(sessions.locate(QStringLiteral("Validation #"), own));
    // The table is still held open by this process after the reconnection.
    TableCursor exclusive(*other, InternalTables::session());
    exclusive.setExclusive(true);
    EXPECT_THROW(exclusive.open(), StoreError);
}
