/*
 * Provides the process-wide time source and the two clocks behind it. SystemClock adds an offset
 * to real elapsed time scaled by a speed factor, and drives each ClockTimer through a real QTimer
 * whose interval is divided by that speed. ManualClock keeps one due time per armed timer and
 * fires them inside advance(). Clock lists the timers attached to it so that its destructor can
 * cut them loose, and instance() answers the installed clock or a lazily built
 * environment-configured SystemClock.
 */
#include "clock.h"

#include "clocktimer.h"

#include <QRegularExpression>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
Clock *g_clock = nullptr;
}

Clock::~Clock()
{
    // Timers may outlive their clock: with m_clock cleared, their start() and destructor no longer
    // touch it, and with m_active cleared a pending fire() does nothing.
    for (ClockTimer *timer : std::as_const(m_timers)) {
        timer->m_clock = nullptr;
        timer->m_active = false;
    }
}

Clock &Clock::instance()
{
    if (g_clock)
        return *g_clock;
    static const std::unique_ptr<SystemClock> fallback = [] {
        QString warning;
        auto clock = SystemClock::fromEnvironment(QProcessEnvironment::systemEnvironment(), &warning);
        if (!warning.isEmpty())
            qWarning().noquote() << warning;
        return clock;
    }();
    return *fallback;
}

void Clock::setInstance(Clock *clock)
{
    g_clock = clock;
}

// --- SystemClock ---

SystemClock::SystemClock(qint64 offsetMs, double speed)
    : m_offsetMs(offsetMs)
    , m_speed(speed > 0 ? speed : 1.0)
    , m_realStart(QDateTime::currentDateTime())
{
    m_elapsed.start();
    m_tickBase = m_elapsed.msecsSinceReference();
}

bool SystemClock::parseOffset(const QString &text, const QDateTime &realNow, qint64 *offsetMs)
{
    // A signed integer with an optional unit, spaces allowed around it; no unit means seconds, so
    // "30" is 30000 ms. Any other text is tried as an ISO date-time.
    static const QRegularExpression relative(QStringLiteral("^\\s*([+-]?\\d+)\\s*([smhd]?)\\s*$"));
    const QRegularExpressionMatch m = relative.match(text);
    if (m.hasMatch()) {
        bool ok = false;
        const qint64 count = m.captured(1).toLongLong(&ok);
        // The bound is 3,650,000 days in ms divided by the unit: at most 3,650,000 for "d" and
        // 315,360,000,000 for seconds.
        static const QHash<QString, qint64> unit{{QString(), 1000},
                                                 {QStringLiteral("s"), 1000},
                                                 {QStringLiteral("m"), 60'000},
                                                 {QStringLiteral("h"), 3'600'000},
                                                 {QStringLiteral("d"), 86'400'000}};
        // Keep to about ±10000 years so the arithmetic cannot overflow.
        if (!ok || std::llabs(count) > 3'650'000LL * 86'400'000LL / unit.value(m.captured(2)))
            return false;
        *offsetMs = count * unit.value(m.captured(2));
        return true;
    }
    const QDateTime start = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!start.isValid())
        return false;
    *offsetMs = realNow.msecsTo(start);
    return true;
}

bool SystemClock::parseSpeed(const QString &text, double *speed)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0 || value > 100000)
        return false;
    *speed = value;
    return true;
}

std::unique_ptr<SystemClock> SystemClock::fromEnvironment(const QProcessEnvironment &env, QString *warning)
{
    qint64 offset = 0;
    double speed = 1.0;
    QStringList problems;
    const QString offsetText = env.value(QStringLiteral("QUORVEL_CLOCK_OFFSET"));
    if (!offsetText.isEmpty() && !parseOffset(offsetText, QDateTime::currentDateTime(), &offset)) {
        problems << QStringLiteral("QUORVEL_CLOCK_OFFSET=\"%1\" is not an offset such as -2h or +30d "
                                   "or an ISO date-time; it is ignored")
                        .arg(offsetText);
        offset = 0;
    }
    const QString speedText = env.value(QStringLiteral("QUORVEL_CLOCK_SPEED"));
    if (!speedText.isEmpty() && !parseSpeed(speedText, &speed)) {
        problems << QStringLiteral("QUORVEL_CLOCK_SPEED=\"%1\" is not a factor above 0 and at most "
                                   "100000; it is ignored")
                        .arg(speedText);
        speed = 1.0;
    }
    if (warning)
        *warning = problems.join(QLatin1Char('\n'));
    return std::make_unique<SystemClock>(offset, speed);
}

qint64 SystemClock::scaledElapsedMs() const
{
    // At any other speed the nanosecond count is scaled, e.g. 250 ms of real time at speed 4 gives
    // 1000.
    if (m_speed == 1.0)
        return m_elapsed.elapsed();
    return qint64(double(m_elapsed.nsecsElapsed()) * m_speed / 1e6);
}

QDateTime SystemClock::now() const
{
    return m_realStart.addMSecs(m_offsetMs + scaledElapsedMs());
}

quint32 SystemClock::tickCount() const
{
    return quint32(m_tickBase + scaledElapsedMs());
}

void SystemClock::arm(ClockTimer &timer, int intervalMs)
{
    // Clock milliseconds become real ones rounded up, e.g. 30000 at speed 100 arms 300 ms and 10
    // at speed 3 arms 4 ms; negative intervals count as 0.
    const double real = std::ceil(double(std::max(0, intervalMs)) / m_speed);
    QTimer &t = timer.realTimer();
    t.setTimerType(Qt::PreciseTimer); // a coarse timer may fire early, before its clock time
    t.setSingleShot(timer.isSingleShot());
    t.start(int(std::min(real, double(INT_MAX))));
}

void SystemClock::disarm(ClockTimer &timer)
{
    if (timer.m_realTimer)
        timer.m_realTimer->stop();
}

// --- ManualClock ---

ManualClock::ManualClock(const QDateTime &start)
    : m_start(start)
{}

void ManualClock::arm(ClockTimer &timer, int intervalMs)
{
    m_due.insert(&timer, m_elapsedMs + std::max(0, intervalMs));
}

void ManualClock::disarm(ClockTimer &timer)
{
    m_due.remove(&timer);
}

void ManualClock::setNow(const QDateTime &when)
{
    // Shifting the start makes now() equal when while m_elapsedMs, and with it the tick count and
    // every due time, stays unchanged.
    m_start = when.addMSecs(-m_elapsedMs);
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_elapsedMs + std::max<qint64>(0, ms);
    for (;;) {
        // The earliest due timer is taken each round, so a repeating timer keeps firing while its
        // next due time is within target: with interval 100 armed at 0, advance(350) fires it at
        // 100, 200 and 300.
        auto next = std::min_element(m_due.begin(), m_due.end());
        if (next == m_due.end() || next.value() > target)
            break;
        ClockTimer *timer = next.key();
        // The clock stands at the due time while the timer fires, so a slot reading now() sees
        // that moment.
        m_elapsedMs = next.value();
        if (timer->isSingleShot())
            m_due.erase(next);
        else
            next.value() += std::max(1, timer->interval()); // a zero interval must not spin here
        timer->fire();
    }
    m_elapsedMs = target;
}

} // namespace qv
