#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QProcessEnvironment>

#include <memory>

namespace qv {

class ClockTimer;

//! The program's source of time. Everything that reads the time of day, the
//! date or a tick count, or waits, asks the clock, so tests can run it by hand
//! and a whole program run can be sped up (see SystemClock::fromEnvironment).
class Clock
{
public:
    virtual ~Clock();

    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    //! Milliseconds on a monotonic counter that wraps at 2^32, like a tick count.
    virtual quint32 tickCount() const = 0;

    //! The process-wide clock: the one set with setInstance(), else a system
    //! clock configured from the environment.
    static Clock &instance();
    //! Replaces the process-wide clock (not owned); nullptr restores the default.
    static void setInstance(Clock *clock);

protected:
    friend class ClockTimer;
    //! Starts \a timer so that it fires after \a intervalMs of this clock's time.
    virtual void arm(ClockTimer &timer, int intervalMs) = 0;
    virtual void disarm(ClockTimer &timer) = 0;

private:
    void attach(ClockTimer *timer) { m_timers.append(timer); }
    void detach(ClockTimer *timer) { m_timers.removeAll(timer); }
    QList<ClockTimer *> m_timers;
};

//! The real time, optionally moved by an offset and run faster or slower by a
//! speed factor: clock time = start + offset + elapsed real time x speed.
class SystemClock final : public Clock
{
public:
    explicit SystemClock(qint64 offsetMs = 0, double speed = 1.0);

    //! Reads the test and demo aids QUORVEL_CLOCK_OFFSET (a signed number with
    //! the unit s, m, h or d, e.g. "-2h" or "+30d", or an ISO date-time at which
    //! the clock starts) and QUORVEL_CLOCK_SPEED (a factor above 0, at most
    //! 100000). An unreadable value is reported in \a warning and ignored.
    static std::unique_ptr<SystemClock> fromEnvironment(const QProcessEnvironment &env,
                                                        QString *warning = nullptr);
    static bool parseOffset(const QString &text, const QDateTime &realNow, qint64 *offsetMs);
    static bool parseSpeed(const QString &text, double *speed);

    QDateTime now() const override;
    quint32 tickCount() const override;
    qint64 offsetMs() const { return m_offsetMs; }
    double speed() const { return m_speed; }

protected:
    void arm(ClockTimer &timer, int intervalMs) override;
    void disarm(ClockTimer &timer) override;

private:
    qint64 scaledElapsedMs() const;

    qint64 m_offsetMs;
    double m_speed;
    QDateTime m_realStart;
    qint64 m_tickBase;
    QElapsedTimer m_elapsed;
};

//! A clock that only moves when told to; due timers fire inside advance(), in
//! order of their due time.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 1, 5), QTime(9, 0)));

    QDateTime now() const override { return m_start.addMSecs(m_elapsedMs); }
    quint32 tickCount() const override { return quint32(m_tickBase + m_elapsedMs); }

    void advance(qint64 ms);
    //! Moves the date and time without firing timers (the tick count is kept).
    void setNow(const QDateTime &when);
    int activeTimerCount() const { return int(m_due.size()); }

protected:
    void arm(ClockTimer &timer, int intervalMs) override;
    void disarm(ClockTimer &timer) override;

private:
    QDateTime m_start;
    qint64 m_elapsedMs = 0;
    qint64 m_tickBase = 1000000;
    QHash<ClockTimer *, qint64> m_due;
};

} // namespace qv
