#pragma once

#include <QObject>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace qv {

class Clock;

//! A timer that runs on a Clock: its interval is in the clock's milliseconds,
//! so a 30-second timer on a clock running 100 times fast fires after 0.3 s.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    //! A timer on the process-wide clock.
    explicit ClockTimer(QObject *parent = nullptr);
    explicit ClockTimer(Clock &clock, QObject *parent = nullptr);
    ~ClockTimer() override;

    //! Like QTimer, a running timer restarts with the new interval.
    void setInterval(int ms);
    int interval() const { return m_interval; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    bool isActive() const { return m_active; }

    void start();
    void start(int ms);
    void stop();

signals:
    void timeout();

private:
    friend class Clock;
    friend class SystemClock;
    friend class ManualClock;
    void fire();
    QTimer &realTimer();

    Clock *m_clock;
    QTimer *m_realTimer = nullptr;
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_active = false;
};

} // namespace qv
