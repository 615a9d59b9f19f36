// Many workstations logging on at the same moment, each a process of its own.
#include "store/passwordencoder.h"
#include "store/storesession.h"
#include "store/tablecursor.h"
#include "support/pgserver.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QProcess>

#include <memory>
#include <vector>

#ifndef QV_STORE_BACKEND_PG
// Left at 0 unless the build defines it; the value goes to test::sharedScratchLocation, which
// gives the location this test and every worker open.
#define QV_STORE_BACKEND_PG 0 // the SQLite run of this suite
#endif

using namespace qv;

namespace {

// Opens the store the workers will share and seeds the single access group, Sales, whose Max
// Current Logons of 100 is more than the 20 rounds any one user runs.
class LogonAcrossProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        m_location = test::sharedScratchLocation(QV_STORE_BACKEND_PG, &error);
        // An empty location means no scratch store could be had, and the error text says why; a
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(m_location.isEmpty()) << error.toStdString();
        m_store.open(StoreLocation::parse(m_location));
        TableCursor groups(m_store, InternalTables::access());
        groups.open();
        groups.insert();
        groups[QStringLiteral("Access Group")].setString(QStringLiteral("Sales"));
        groups[QStringLiteral("Max Password Days")].setInteger(60);
        groups[QStringLiteral("Min Password Days")].setInteger(0);
        groups[QStringLiteral("Max Current Logons")].setInteger(100);
        groups[QStringLiteral("Run Reports")].setBoolean(true);
        groups[QStringLiteral("Suspended")].setBoolean(false);
        groups.post();
    }

    // Each user gets the password "secret1" in Sales, with Password Last Changed set to today, so
    // it is 0 days into the group's 60-day Max Password Days.
    void addUser(const QString &name)
    {
        TableCursor users(m_store, InternalTables::user());
        users.open();
        users.insert();
        users[QStringLiteral("User Name")].setString(name);
        users[QStringLiteral("Password")].setString(PasswordEncoder::encode(QStringLiteral("secret1")));
        users[QStringLiteral("Access Group")].setString(QStringLiteral("Sales"));
        users[QStringLiteral("Password Last Changed")].setDate(QDate::currentDate());
        users[QStringLiteral("Suspended")].setBoolean(false);
        users.post();
    }

    // The location text, handed to every worker as its first argument.
    QString m_location;
    StoreSession m_store; // this test is one more workstation
};

} // namespace

TEST_F(LogonAcrossProcesses, SixteenWorkstationsLoggingOnAtOnceEachGetARowOfTheirOwn)
{
    // 16 workers of 20 rounds each make 320 logons, the total checked at the end.
    constexpr int kWorkers = 16;
    constexpr int kRounds = 20;
    for (int id = 0; id < kWorkers; ++id)
        addUser(QStringLiteral("u%1").arg(id));
    // Each round of each worker leaves a stale free row behind and logs on: the
    // logons keep racing for the same oldest free rows.
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int id = 0; id < kWorkers; ++id) {
        auto worker = std::make_unique<QProcess>();
        worker->start(test::program(QStringLiteral("qv_logon_worker")),
                      {m_location, QStringLiteral("u%1").arg(id), QStringLiteral("secret1"), QString::number(kRounds)});
        workers.push_back(std::move(worker));
    }
    // Every worker has its database open before any of them starts.
    for (auto &worker : workers) {
        // Polls in 50 ms waits for up to 60 s until the worker has a whole line or has exited; a
        // worker that died early fails the next check and shows its stderr.
        ASSERT_TRUE(test::waitUntil([&] {
            worker->waitForReadyRead(50);
            return worker->canReadLine() || worker->state() == QProcess::NotRunning;
        }, std::chrono::seconds(60)));
        ASSERT_EQ(worker->readLine().trimmed(), QByteArray("ready")) << worker->readAllStandardError().toStdString();
    }
    // "go" goes out only once all 16 have said ready, and closing the channel ends each worker's
    // input after that one line.
    for (auto &worker : workers) {
        worker->write("go\n");
        worker->closeWriteChannel();
    }

    QMap<int, QString> owners; // session number -> the user whose logon got it
    int given = 0;
    for (int id = 0; id < kWorkers; ++id) {
        QProcess &worker = *workers[id];
        // Waited on in id order, but all 16 run at once; each gets up to 120 s.
        ASSERT_TRUE(worker.waitForFinished(120000));
        const QString out = QString::fromUtf8(worker.readAllStandardOutput()).trimmed();
        ASSERT_EQ(worker.exitCode(), 0) << out.toStdString() << worker.readAllStandardError().toStdString();
        const QString user = QStringLiteral("u%1").arg(id);
        // Each output line must be "session N": a "refused" line, or a worker that stopped early,
        // fails here or on the exit code above. mid(8) skips the 8 characters of "session ".
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            ASSERT_TRUE(line.startsWith(QStringLiteral("session "))) << line.toStdString();
            const int number = line.mid(8).toInt();
            // The same number printed twice means two logons were given the same session row.
            EXPECT_FALSE(owners.contains(number))
                << "session " << number << " given to " << owners.value(number).toStdString() << " and " << user.toStdString();
            owners.insert(number, user);
            ++given;
        }
    }
    EXPECT_EQ(given, kWorkers * kRounds);

    // Each logon's row is its owner's; any other row is one left behind that no logon needed.
    TableCursor sessions(m_store, InternalTables::session());
    sessions.open();
    // Stale rows are written with Next Update Due one day back, far below the one-hour cut, and a
    // logon's row is expected to be later than that cut.
    const QDateTime now = QDateTime::currentDateTime();
    for (bool more = sessions.findFirst(); more; more = sessions.findNext()) {
        const int number = sessions[QStringLiteral("Validation #")].asInteger();
        if (owners.contains(number)) {
            EXPECT_EQ(sessions[QStringLiteral("User Name")].asString(), owners.value(number)) << number;
            EXPECT_GT(sessions[QStringLiteral("Next Update Due")].asDateTime(), now.addSecs(-3600)) << number;
        } else {
            // A stale row that no logon claimed still has an empty User Name.
            EXPECT_EQ(sessions[QStringLiteral("User Name")].asString(), QString()) << number;
            EXPECT_LT(sessions[QStringLiteral("Next Update Due")].asDateTime(), now.addSecs(-3600)) << number;
        }
    }
}
