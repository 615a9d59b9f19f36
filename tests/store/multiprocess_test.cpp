// Many processes on one internal database, and a process killed mid-write.
#include "storefixture.h"

#include "store/datalocation.h"
#include "store/storeerror.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QSet>

#include <csignal>

using namespace qv;
using namespace qv::test;

namespace {

class MultiProcessTest : public StoreFixture
{
protected:
    // One number per line; SkipEmptyParts drops the empty piece after a final newline, a
    // non-numeric line becomes 0 through toInt, and repeats collapse in the set.
    QSet<int> numbersIn(const QString &path)
    {
        QSet<int> numbers;
        for (const QString &line : readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            numbers.insert(line.toInt());
        return numbers;
    }
};

} // namespace

TEST_F(MultiProcessTest, EightProcessesShareTheSessionTableWithoutErrorsOrReusedNumbers)
{
    constexpr int kWorkers = 8;
    constexpr int kRounds = 100;
    const QString dir = scratchDir() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(dir));
    std::vector<std::unique_ptr<QProcess>> workers;
    // All eight start before any is waited on, so their rounds overlap; each gets its id, the
    // worker count, the round count and the shared log directory.
    for (int id = 0; id < kWorkers; ++id) {
        auto worker = std::make_unique<QProcess>();
        worker->start(program(QStringLiteral("qv_store_worker")),
                      {location.text(), QStringLiteral("rounds"), QString::number(id), QString::number(kWorkers),
                       QString::number(kRounds), dir});
        workers.push_back(std::move(worker));
    }
    for (auto &worker : workers) {
        // Up to three minutes per worker; a worker's stderr is printed when its exit code is not
        // 0.
        ASSERT_TRUE(worker->waitForFinished(180000));
        EXPECT_EQ(worker->exitCode(), 0) << worker->readAllStandardError().toStdString();
    }

    QSet<int> inserted;
    int insertedCount = 0;
    QSet<int> ownDeletes;
    for (int id = 0; id < kWorkers; ++id) {
        const QSet<int> mine = numbersIn(dir + QStringLiteral("/inserted-w%1").arg(id));
        // Sizes are summed per worker before the union, so a number handed to two workers leaves
        // the union smaller than the sum.
        insertedCount += mine.size();
        inserted += mine;
        ownDeletes += numbersIn(dir + QStringLiteral("/deleted-w%1").arg(id));
    }
    // 8 workers × 100 rounds = 800 numbers logged in all.
    EXPECT_EQ(insertedCount, kWorkers * kRounds);
    EXPECT_EQ(inserted.size(), insertedCount) << "a number was given twice";

    // What is left is exactly what was inserted and not deleted by anyone.
    const QSet<int> expected = inserted - numbersIn(dir + QStringLiteral("/killed")) - ownDeletes;
    // Read with the fixture's own session once every worker has exited; each row's Validation #
    // goes into the set.
    TableCursor sessions(session, InternalTables::session());
    sessions.open();
    QSet<int> left;
    for (bool more = sessions.findFirst(); more; more = sessions.findNext())
        left.insert(sessions[QStringLiteral("Validation #")].asInteger());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(session.check().ok());
}

TEST_F(MultiProcessTest, AProcessKilledMidWriteLeavesEveryPostedRowIntact)
{
    // In hammer mode the worker writes numbers to stdout, one per line; each is later looked up as
    // a report's Validation #.
    QProcess hammer;
    hammer.start(program(QStringLiteral("qv_store_worker")), {location.text(), QStringLiteral("hammer")});
    QList<int> posted;
    // Polls for up to 60 seconds in 50 ms waits until 40 numbers have arrived or the worker has
    // stopped by itself.
    ASSERT_TRUE(waitUntil([&] {
        hammer.waitForReadyRead(50);
        while (hammer.canReadLine())
            posted << hammer.readLine().trimmed().toInt();
        return posted.size() >= 40 || hammer.state() != QProcess::Running;
    }, std::chrono::seconds(60)));
    // Passing here also means posted holds at least 40 numbers, which posted.last() at the end
    // relies on.
    ASSERT_EQ(hammer.state(), QProcess::Running) << hammer.readAllStandardError().toStdString();
    ::kill(pid_t(hammer.processId()), SIGKILL);
    hammer.waitForFinished(10000);
    // Lines written before the kill but not yet read are drained so those rows are checked too.
    while (hammer.canReadLine())
        posted << hammer.readLine().trimmed().toInt();

    StoreSession after;
    after.open(location);
    const StoreCheck check = after.check();
    EXPECT_TRUE(check.ok()) << check.problems.join(QLatin1Char('\n')).toStdString();
    TableCursor reports(after, InternalTables::report());
    reports.open();
    for (int number : posted) {
        ASSERT_TRUE(reports.locate(QStringLiteral("Validation #"), number)) << number;
        // Each memo must keep its full 256 × 1024 = 262144 bytes.
        EXPECT_EQ(reports.memo(QStringLiteral("Configuration")).size(), 256 * 1024);
    }
    // And the database goes on taking rows.
    reports.insert();
    reports[QStringLiteral("Description")].setString(QStringLiteral("after"));
    reports.post();
    // Numbering must go on past every row the killed process reported.
    EXPECT_GT(reports[QStringLiteral("Validation #")].asInteger(), posted.last());
}

TEST_F(MultiProcessTest, ConcurrentCreationsOfOneLocationMakeOneDatabaseWithOneAdministrator)
{
    constexpr int kCreators = 8;
    // All eight creators race to build a database at one empty location.
    const StoreLocation fresh = emptyLocation(QStringLiteral("fresh"));
    std::vector<std::unique_ptr<QProcess>> creators;
    for (int i = 0; i < kCreators; ++i) {
        auto creator = std::make_unique<QProcess>();
        creator->start(program(QStringLiteral("qv_store_worker")), {fresh.text(), QStringLiteral("create")});
        creators.push_back(std::move(creator));
    }
    int made = 0;
    for (auto &creator : creators) {
        ASSERT_TRUE(creator->waitForFinished(180000));
        ASSERT_EQ(creator->exitCode(), 0) << creator->readAllStandardError().toStdString();
        // A creator prints "made" or a refusal; any refusal other than the two accepted below
        // fails the test.
        const QString answer = QString::fromUtf8(creator->readAllStandardOutput()).trimmed();
        if (answer == u"made")
            ++made;
        else
            EXPECT_TRUE(answer == u"refused: The location already holds an internal database"
                        || answer == u"refused: Another copy of the program is making an internal database at this location")
                << answer.toStdString();
    }
    EXPECT_EQ(made, 1);

    const StoreCheck check = DataLocation::check(fresh);
    EXPECT_TRUE(check.ok()) << check.problems.join(QLatin1Char('\n')).toStdString();
    StoreSession made1;
    made1.open(fresh);
    TableCursor access(made1, InternalTables::access());
    access.open();
    // One access row and one user row, the demo user, show that the losing creators added nothing.
    EXPECT_EQ(access.recordCount(), 1);
    TableCursor users(made1, InternalTables::user());
    users.open();
    EXPECT_EQ(users.recordCount(), 1);
    EXPECT_TRUE(users.locate(QStringLiteral("User Name"), DataLocation::demoUser()));
}
