/*
 * Tests the program's clocks. ManualClock moves only when a test advances it, and fires its
 * ClockTimers on the way. SystemClock follows the real time, shifted by an offset and run at a
 * speed read from text or the environment. A ClockTimer is driven by whatever clock it is built
 * on, so the same timer code runs in simulated or real time. The last test checks that a whole
 * child process takes its clock from its environment.
 */
#include "platform/clock.h"
#include "platform/clocktimer.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

using namespace qv;

// Trace from 23:59:50. The heartbeat fires at 00:00:20 and the single shot at 00:00:35. Its
// handler's new interval restarts the heartbeat from 00:00:35, so the heartbeat then fires every
// 10 s until the 100 s advance ends at 00:01:30.
TEST(ManualClock, FiresDueTimersInOrderOfTheirDueTime)
{
    ManualClock clock(QDateTime(QDate(2026, 3, 31), QTime(23, 59, 50)));
    QStringList fired;
    ClockTimer heartbeat(clock);
    heartbeat.setInterval(30000);
    QObject::connect(&heartbeat, &ClockTimer::timeout, [&] {
        fired << QStringLiteral("beat@") + clock.now().toString(QStringLiteral("hh:mm:ss"));
    });
    ClockTimer once(clock);
    once.setSingleShot(true);
    QObject::connect(&once, &ClockTimer::timeout, [&] {
        fired << QStringLiteral("once@") + clock.now().toString(QStringLiteral("hh:mm:ss"));
        heartbeat.setInterval(10000); // a running timer restarts with its new interval
    });
    heartbeat.start();
    once.start(45000);

    clock.advance(100000);
    EXPECT_EQ(fired, (QStringList{"beat@00:00:20", "once@00:00:35", "beat@00:00:45", "beat@00:00:55",
                                  "beat@00:01:05", "beat@00:01:15", "beat@00:01:25"}));
    // The advance crossed midnight, so today() is one day later than the start.
    EXPECT_EQ(clock.today(), QDate(2026, 4, 1));
    EXPECT_FALSE(once.isActive());
    EXPECT_TRUE(heartbeat.isActive());

    // With one timer spent and the other stopped, the clock holds no active timers and further
    // advancing fires nothing.
    heartbeat.stop();
    fired.clear();
    clock.advance(60000);
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(ManualClock, TickCountFollowsElapsedTimeAndWraps)
{
    ManualClock clock;
    const quint32 start = clock.tickCount();
    clock.advance(1500);
    EXPECT_EQ(clock.tickCount() - start, 1500u);
    clock.setNow(QDateTime(QDate(1999, 12, 31), QTime(12, 0)));
    EXPECT_EQ(clock.tickCount() - start, 1500u); // moving the date is not elapsed time
    // 2^32 ms is one full turn of the 32-bit tick counter, so the difference reads 1500 again.
    clock.advance(qint64(1) << 32);
    EXPECT_EQ(clock.tickCount() - start, 1500u);
}

TEST(ManualClock, ATimerOutlivingItsClockIsInert)
{
    auto clock = std::make_unique<ManualClock>();
    ClockTimer timer(*clock);
    timer.start(10);
    // Destroying the clock leaves the timer inactive.
    clock.reset();
    EXPECT_FALSE(timer.isActive());
    timer.start(10); // nothing to run on, nothing happens
}

TEST(SystemClock, ReadsOffsetAndSpeed)
{
    const QDateTime realNow(QDate(2026, 12, 12), QTime(15, 0));
    struct Case { QString text; bool ok; qint64 ms; };
    // A bare number counts seconds, and an h, m or d suffix scales it, so +30d is 30 × 86,400,000
    // = 2,592,000,000 ms. A date and time gives its distance from realNow. An unknown unit, plain
    // text, or a day count whose milliseconds exceed qint64 is refused.
    const QList<Case> offsets = {
        {"90", true, 90'000},       {"-2h", true, -7'200'000},  {"+30d", true, 2'592'000'000},
        {"15m", true, 900'000},     {"2027-01-01T00:00:00", true, realNow.msecsTo(QDateTime(QDate(2027, 1, 1), QTime(0, 0)))},
        {"soon", false, 0},         {"5w", false, 0},           {"99999999999999d", false, 0},
    };
    for (const Case &c : offsets) {
        qint64 ms = 0;
        EXPECT_EQ(SystemClock::parseOffset(c.text, realNow, &ms), c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_EQ(ms, c.ms) << c.text.toStdString();
        }
    }
    // Each of these speed texts is refused, while a plain positive fraction below is accepted.
    for (const char *bad : {"0", "-1", "fast", "1e9", "nan"}) {
        double speed = 0;
        EXPECT_FALSE(SystemClock::parseSpeed(QString::fromLatin1(bad), &speed)) << bad;
    }
    double speed = 0;
    EXPECT_TRUE(SystemClock::parseSpeed(QStringLiteral("0.5"), &speed));
    EXPECT_EQ(speed, 0.5);

    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORVEL_CLOCK_OFFSET"), QStringLiteral("+1d"));
    env.insert(QStringLiteral("QUORVEL_CLOCK_SPEED"), QStringLiteral("nope"));
    QString warning;
    // The valid offset is kept while the unreadable speed falls back to 1.0, with a warning that
    // names the variable.
    const auto clock = SystemClock::fromEnvironment(env, &warning);
    EXPECT_EQ(clock->offsetMs(), 86'400'000);
    EXPECT_EQ(clock->speed(), 1.0);
    EXPECT_TRUE(warning.contains(QStringLiteral("QUORVEL_CLOCK_SPEED"))) << warning.toStdString();
    // now() should read about one day ahead of the real time; 5 s allows for the time the test
    // itself takes.
    const qint64 drift = QDateTime::currentDateTime().addDays(1).msecsTo(clock->now());
    EXPECT_LT(std::abs(drift), 5000);
}

TEST(SystemClock, TimersRunOnClockTimeAtTheClocksSpeed)
{
    // The real wait behind a clock timer is its interval divided by the speed,
    // rounded up so that it never fires before its clock time.
    struct Case { double speed; int clockMs; int realMs; };
    // 30000 / 7 is 4285.7, rounded up to 4286 ms; 60000 / 600 is exactly 100.
    const Case cases[] = {{1000.0, 30000, 30}, {1.0, 30000, 30000}, {0.5, 30000, 60000}, {7.0, 30000, 4286}, {600.0, 60000, 100}};
    for (const Case &c : cases) {
        SystemClock clock(0, c.speed);
        ClockTimer timer(clock);
        timer.start(c.clockMs);
        // The real QTimer is a child of the ClockTimer, so its interval shows what the timer
        // actually waits.
        const QTimer *real = timer.findChild<QTimer *>();
        ASSERT_NE(real, nullptr);
        EXPECT_EQ(real->interval(), c.realMs) << "speed " << c.speed;
    }

    SystemClock clock(0, 1000.0); // 30 clock seconds take 30 ms
    ClockTimer timer(clock);
    timer.setSingleShot(true);
    QSignalSpy fired(&timer, &ClockTimer::timeout);
    const QDateTime startTime = clock.now();
    const quint32 startTick = clock.tickCount();
    timer.start(30000);
    // The bound only ends a wait for a timer that does not fire at all.
    ASSERT_TRUE(fired.wait(10000));
    EXPECT_EQ(fired.count(), 1);
    // Both the clock's date-time and its tick count must have moved by at least the 30 s of clock
    // time before the timer fired.
    EXPECT_GE(startTime.msecsTo(clock.now()), 30000);
    EXPECT_GE(clock.tickCount() - startTick, 30000u);
    EXPECT_FALSE(timer.isActive());
}

// A whole program run takes its clock from the environment.
TEST(SystemClock, AProgramRunTakesOffsetAndSpeedFromItsEnvironment)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_CLOCK_OFFSET"), QStringLiteral("2030-06-01T08:00:00"));
    env.insert(QStringLiteral("QUORVEL_CLOCK_SPEED"), QStringLiteral("600"));
    probe.setProcessEnvironment(env);
    // The probe's three output lines are read as the clock's start time, its time when a 60000 ms
    // clock timer fired, and the real interval that timer waited.
    probe.start(test::program(QStringLiteral("qv_platform_probe")), {QStringLiteral("clock"), QStringLiteral("60000")});
    ASSERT_TRUE(probe.waitForFinished(20000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QStringList out = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(out.size(), 3);
    const QDateTime started = QDateTime::fromString(out[0], Qt::ISODateWithMs);
    const QDateTime fired = QDateTime::fromString(out[1], Qt::ISODateWithMs);
    EXPECT_EQ(started.date(), QDate(2030, 6, 1));
    EXPECT_GE(QDateTime(QDate(2030, 6, 1), QTime(8, 0)).msecsTo(started), 0); // the clock starts at the offset...
    EXPECT_GE(started.msecsTo(fired), 60000);                                 // ...a minute of clock time passed...
    EXPECT_EQ(out[2], QStringLiteral("100"));                                 // ...waiting a six-hundredth of it
}
