/*
 * Small helpers for tests: the scratch folder from QV_TEST_SCRATCH, paths of built programs under
 * QV_BIN_DIR, a polling wait, and whole-file UTF-8 reads and writes.
 */
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace qv::test {

QString scratchDir()
{
    return qEnvironmentVariable("QV_TEST_SCRATCH");
}

QString program(const QString &name)
{
    return QStringLiteral(QV_BIN_DIR "/") + name;
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    // The condition is tested before the deadline, so a condition that already holds returns true
    // even with a zero timeout.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Lets queued signals and timers run, which the condition may depend on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

} // namespace qv::test
