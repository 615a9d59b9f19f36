/*
 * Formats and writes one log line per logon attempt and provides the pause after a refused one.
 * line builds the text from the typed name, the host name and QUORVEL_HOME, each passed through
 * quoted. record supplies the live environment and sends the line to qInfo. pauseMs reads the
 * pause length from the environment. pause waits that long on the given clock by running a local
 * event loop until a single-shot timer fires.
 */
#include "logonaudit.h"

#include "platform/clock.h"
#include "platform/clocktimer.h"

#include <QEventLoop>
#include <QSysInfo>
#include <QtDebug>

namespace qv::LogonAudit {

namespace {

//! A typed name can hold anything; in the log it must stay on its one line.
QString quoted(const QString &text)
{
    QString shown = text.left(100);
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    }
    if (text.size() > 100)
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

} // namespace

QString line(bool accepted, const QString &name, const QString &detail, const QProcessEnvironment &env)
{
    const QString home = env.value(QStringLiteral("QUORVEL_HOME"));
    return QStringLiteral("logon %1: name %2, host %3, QUORVEL_HOME %4: %5")
        .arg(accepted ? QStringLiteral("accepted") : QStringLiteral("refused"), quoted(name),
             quoted(QSysInfo::machineHostName()), home.isEmpty() ? QStringLiteral("(not set)") : quoted(home), detail);
}

void record(bool accepted, const QString &name, const QString &detail)
{
    qInfo().noquote() << line(accepted, name, detail, QProcessEnvironment::systemEnvironment());
}

int pauseMs(const QProcessEnvironment &env)
{
    const QString text = env.value(QStringLiteral("QUORVEL_LOGON_PAUSE"));
    bool ok = false;
    const int ms = text.trimmed().toInt(&ok);
    // A text that is not a number, or is negative, falls back to the default; "0" gives no pause.
    return ok && ms >= 0 ? ms : kDefaultPauseMs;
}

void pause(Clock &clock, int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    ClockTimer timer(clock);
    timer.setSingleShot(true);
    QObject::connect(&timer, &ClockTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

} // namespace qv::LogonAudit
