/*
 * Carries SIGTERM, SIGINT and SIGHUP from the signal handler to the Qt event loop through a socket
 * pair. The handler stores the number in a file-wide flag and writes it as one byte into one end.
 * A socket notifier on the other end reads the byte back and emits terminationRequested on the
 * object's thread. The destructor restores default handling and closes both ends.
 */
#include "terminationsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_received = 0;
}

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // If the socket pair cannot be made, no handler is installed and the three signals keep their
    // earlier behaviour. The non-blocking ends keep the handler's write from waiting.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        if (::read(g_pipe[1], &number, 1) == 1)
            emit terminationRequested(number);
    });
    struct sigaction action {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

int TerminationSignals::received()
{
    return g_received;
}

TerminationSignals::~TerminationSignals()
{
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::signal(number, SIG_DFL);
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::handle(int signalNumber)
{
    // Only async-signal-safe work here: the number, and one byte to the main thread.
    g_received = signalNumber;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    if (g_pipe[0] >= 0)
        (void)!::write(g_pipe[0], &number, 1);
}

} // namespace qv
