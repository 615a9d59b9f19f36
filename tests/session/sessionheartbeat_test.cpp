// The session row's heartbeat on a real internal database, run by hand on a manual clock.
#include "platform/clock.h"
#include "session/sessioncontext.h"
#include "session/sessionheartbeat.h"
#include "store/datamodules.h"
#include "store/storelocation.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace qv;

namespace {

using Beat = SessionHeartbeat::Beat;

// Each test starts as a logon leaves things: the internal data alias points at a scratch folder,
// the store session is open, one session row exists for the user with its number in the context,
// the countdown stands at 4, and the timer cursor is filtered to that row.
class SessionHeartbeatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString dir = test::scratchDir() + QStringLiteral("/data");
        QDir().mkpath(dir);
        QString error;
        // The alias must be set before openSession so the store opens in the scratch folder.
        ASSERT_TRUE(StoreAliases::set(StoreAliases::internalDataAlias(), dir, &error)) << error.toStdString();
        data.openSession();
        // As the logon leaves them: the own row, and the cursor filtered to it.
        TableCursor sessions(data.ownSession, InternalTables::session());
        sessions.open();
        sessions.insert();
        sessions[QStringLiteral("User Name")].setString(QStringLiteral("ann"));
        sessions.post();
        // The row's number is read after post, once the store has assigned it.
        session.sessionNumber = sessions[QStringLiteral("Validation #")].asInteger();
        session.heartbeatCountdown = 4;
        data.SessTimerTbl.open();
        data.SessTimerTbl.setFilter(QStringLiteral("[Validation #] = %1").arg(session.sessionNumber));
        data.SessTimerTbl.setFiltered(true);
    }

    // Reads a field of the own row through a separate cursor, so it sees what was stored rather
    // than another cursor's buffer; a missing row gives an invalid QDateTime.
    QDateTime stored(const char *field)
    {
        TableCursor reader(data.ownSession, InternalTables::session());
        reader.open();
        return reader.locate(QStringLiteral("Validation #"), session.sessionNumber)
                   ? reader[QString::fromLatin1(field)].asDateTime()
                   : QDateTime();
    }

    // A second store session on the same location stands for another workstation deleting the row.
    void removeFromAnotherWorkstation()
    {
        StoreSession other;
        other.open(data.ownSession.location());
        TableCursor theirs(other, InternalTables::session());
        theirs.open();
        ASSERT_TRUE(theirs.locate(QStringLiteral("Validation #"), session.sessionNumber));
        theirs.remove();
    }

    ManualClock clock{QDateTime(QDate(2026, 12, 12), QTime(9, 0))};
    TBaseData data;
    SessionContext session;
    // The heartbeat is declared last because members are constructed in declaration order, and it
    // refers to the session, cursor and clock above it.
    SessionHeartbeat heartbeat{session, data.SessTimerTbl, clock};
};

} // namespace

TEST(SessionHeartbeatSchedule, TheNextUpdateIsDueAfterTicksThatFollowTheSessionsShown)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(9, 0));
    struct Case { int rows; int ticks; int seconds; };
    // Up to 60 rows a write comes every 4 ticks and 120 seconds ahead, above 60 every 10 ticks and
    // 300 seconds ahead; at 30 seconds a tick, 4 × 30 = 120 and 10 × 30 = 300.
    const Case cases[] = {{0, 4, 120}, {1, 4, 120}, {60, 4, 120}, {61, 10, 300}, {500, 10, 300}};
    for (const Case &c : cases) {
        const SessionHeartbeat::Schedule next = SessionHeartbeat::schedule(c.rows, now);
        EXPECT_EQ(next.ticks, c.ticks) << c.rows;
        EXPECT_EQ(next.due, now.addSecs(c.seconds)) << c.rows;
    }
}

TEST(SessionHeartbeatSchedule, ARowIsDeadMoreThanTwentyMinutesAfterItsNextUpdateWasDue)
{
    const QDateTime due(QDate(2026, 12, 12), QTime(9, 0));
    struct Case { const char *name; QDateTime due; QDateTime now; bool dead; };
    const Case cases[] = {
        {"before it is due", due, due.addSecs(-60), false},
        {"5 minutes late", due, due.addSecs(5 * 60), false},
        {"20 minutes late", due, due.addSecs(20 * 60), false},
        {"a moment more", due, due.addMSecs(20 * 60 * 1000 + 1), true},
        {"25 minutes late", due, due.addSecs(25 * 60), true},
        {"an hour late", due, due.addSecs(3600), true},
        {"never due (a row being set up)", QDateTime(), due, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionHeartbeat::isDead(c.due, c.now), c.dead) << c.name;
}

TEST_F(SessionHeartbeatTest, TheRowIsWrittenWhenTheTicksAreSpentAndTheCountdownStartsAgain)
{
    // Three 30-second ticks count down from 4 to 1 without writing.
    for (int tick = 1; tick <= 3; ++tick) {
        clock.advance(30000);
        EXPECT_EQ(heartbeat.tick(), Beat::Waiting) << tick;
        EXPECT_EQ(session.heartbeatCountdown, 4 - tick);
    }
    EXPECT_FALSE(stored("Last Update").isValid());
    clock.advance(30000);
    // The fourth tick writes the row, sets its next due time 120 seconds ahead, and resets the
    // countdown to 4.
    EXPECT_EQ(heartbeat.tick(), Beat::Written);
    EXPECT_EQ(stored("Last Update"), clock.now());
    EXPECT_EQ(stored("Next Update Due"), clock.now().addSecs(120));
    EXPECT_EQ(session.heartbeatCountdown, 4);
    EXPECT_FALSE(heartbeat.error().has_value());
}

TEST_F(SessionHeartbeatTest, WithoutASessionRowNothingIsWritten)
{
    const int row = session.sessionNumber;
    // Session number 0 means no row, so ticks only wait even with the countdown at 1; the number
    // is restored afterwards so stored can find the row.
    session.sessionNumber = 0; // not logged on
    session.heartbeatCountdown = 1;
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(heartbeat.tick(), Beat::Waiting);
    session.sessionNumber = row;
    EXPECT_FALSE(stored("Last Update").isValid());
}

TEST_F(SessionHeartbeatTest, ARowEndedByAnotherWorkstationIsLost)
{
    removeFromAnotherWorkstation();
    session.heartbeatCountdown = 1;
    // A row deleted elsewhere is reported Lost, and no error is kept for it.
    EXPECT_EQ(heartbeat.tick(), Beat::Lost);
    EXPECT_FALSE(heartbeat.error().has_value());
}

TEST_F(SessionHeartbeatTest, AStoreFailureIsToldAndTheNextTickTriesAgain)
{
    session.heartbeatCountdown = 1;
    const StoreLocation location = data.ownSession.location();
    // With the store closed the write fails with a message and the countdown is left at or below
    // 0, so the next tick tries again at once.
    data.ownSession.close(); // the database goes away
    EXPECT_EQ(heartbeat.tick(), Beat::Failed);
    ASSERT_TRUE(heartbeat.error().has_value());
    EXPECT_FALSE(heartbeat.error()->message().isEmpty());
    EXPECT_LE(session.heartbeatCountdown, 0);

    data.ownSession.open(location); // back again
    // A successful write clears the error kept from the failed one.
    EXPECT_EQ(heartbeat.tick(), Beat::Written);
    EXPECT_FALSE(heartbeat.error().has_value());
    EXPECT_EQ(stored("Last Update"), clock.now());

    // Meanwhile another copy ends the session: the next heartbeat finds it gone.
    removeFromAnotherWorkstation();
    session.heartbeatCountdown = 1;
    EXPECT_EQ(heartbeat.tick(), Beat::Lost);
}

TEST_F(SessionHeartbeatTest, MaintenanceClosesTheSessionCursorUntilItResumes)
{
    heartbeat.suspend();
    EXPECT_FALSE(data.SessTimerTbl.isOpen());
    // Resuming reopens the cursor with its filter still on the own row, so the next write reaches
    // it.
    EXPECT_TRUE(heartbeat.resume());
    EXPECT_TRUE(data.SessTimerTbl.isOpen());
    session.heartbeatCountdown = 1;
    EXPECT_EQ(heartbeat.tick(), Beat::Written); // still on the own row

    heartbeat.suspend();
    data.ownSession.close();
    // Resuming fails while the store is closed: the error is kept and the cursor stays closed.
    EXPECT_FALSE(heartbeat.resume());
    ASSERT_TRUE(heartbeat.error().has_value());
    EXPECT_FALSE(data.SessTimerTbl.isOpen());
}
