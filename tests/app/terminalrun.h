#pragma once

#include "support/testsupport.h"

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace qv::test {

//! quorvelctl run with a pseudo-terminal as its standard error and, when
//! asked, its standard input: what a person at a terminal sees and types.
class TerminalRun
{
public:
    explicit TerminalRun(const QStringList &args, bool inputFromTerminal = false)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        const QString terminal = QString::fromLocal8Bit(::ptsname(m_master));
        if (inputFromTerminal)
            process.setStandardInputFile(terminal);
        process.setStandardErrorFile(terminal);
        process.start(program(QStringLiteral("quorvelctl")), args);
    }
    ~TerminalRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(60000);
        }
        if (m_master >= 0)
            ::close(m_master);
    }
    TerminalRun(const TerminalRun &) = delete;
    TerminalRun &operator=(const TerminalRun &) = delete;

    //! Reads what the terminal shows until \a pattern matches what came after the last answer.
    bool shows(const QString &pattern)
    {
        const QRegularExpression expected(pattern);
        return waitUntil(
            [&] {
                pollfd ready{m_master, POLLIN, 0};
                if (::poll(&ready, 1, 50) == 1) {
                    char buffer[512];
                    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                    if (n > 0)
                        shown.append(buffer, n);
                }
                return expected.match(QString::fromUtf8(shown.mid(m_seen))).hasMatch();
            },
            std::chrono::seconds(60));
    }
    //! Waits until the terminal shows \a pattern, then types \a line.
    bool answer(const QString &pattern, const QString &line)
    {
        if (!shows(pattern))
            return false;
        m_seen = shown.size();
        const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
        return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    QProcess process;
    QByteArray shown; //!< everything the terminal showed so far

private:
    int m_master = -1;
    qsizetype m_seen = 0;
};

} // namespace qv::test
