/*
 * Implements the timer side of Clock: start and stop go through the clock's arm and disarm, and
 * the clock's expiry calls fire(), which ends a single-shot run before emitting timeout.
 */
#include "clocktimer.h"

#include "clock.h"

#include <QTimer>

namespace qv {

ClockTimer::ClockTimer(QObject *parent)
    : ClockTimer(Clock::instance(), parent)
{}

ClockTimer::ClockTimer(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(&clock)
{
    m_clock->attach(this);
}

ClockTimer::~ClockTimer()
{
    if (m_clock) {
        stop();
        m_clock->detach(this);
    }
}

QTimer &ClockTimer::realTimer()
{
    // The QTimer is made only when a SystemClock arms the timer; its timeout feeds fire() just as
    // a ManualClock's advance() does.
    if (!m_realTimer) {
        m_realTimer = new QTimer(this);
        connect(m_realTimer, &QTimer::timeout, this, &ClockTimer::fire);
    }
    return *m_realTimer;
}

void ClockTimer::setInterval(int ms)
{
    m_interval = ms;
    if (m_active)
        start();
}

void ClockTimer::start()
{
    if (!m_clock)
        return;
    // Disarming first makes a running timer restart its interval from now.
    if (m_active)
        m_clock->disarm(*this);
    m_active = true;
    m_clock->arm(*this, m_interval);
}

void ClockTimer::start(int ms)
{
    m_interval = ms;
    start();
}

void ClockTimer::stop()
{
    if (m_active && m_clock)
        m_clock->disarm(*this);
    m_active = false;
}

void ClockTimer::fire()
{
    if (!m_active)
        return;
    if (m_singleShot) {
        m_active = false;
        if (m_realTimer)
            m_realTimer->stop();
    }
    emit timeout();
}

} // namespace qv
