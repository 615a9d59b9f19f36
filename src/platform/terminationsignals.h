#pragma once

#include <QObject>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

namespace qv {

//! Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so the
//! program can end as if its user had closed it (a system shutdown, Ctrl-C in
//! a terminal) instead of leaving its session behind.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    //! The last of these signals received while an object was installed, or 0.
    //! Work that runs without an event loop (a long loop on the main thread)
    //! asks this between its steps and stops when it is set.
    static int received();

signals:
    void terminationRequested(int signalNumber);

private:
    static void handle(int signalNumber);
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace qv
