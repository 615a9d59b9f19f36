/*
 * Implements the single-instance lock as an exclusive, non-blocking flock on
 * "<directory>/<name>.lock". The lock lasts as long as the descriptor is open, so release and the
 * destructor only close it. tryAcquire returns at once while the lock is held, and it tells a lock
 * held by another process apart from a file that cannot be opened.
 */
#include "instancelock.h"

#include "paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

InstanceLock::InstanceLock(const QString &name, const QString &directory)
    : m_filePath(directory + QLatin1Char('/') + name + QStringLiteral(".lock"))
{}

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::Result InstanceLock::tryAcquire()
{
    // Already held by this object, so no second flock is taken.
    if (m_fd >= 0)
        return Result::Acquired;
    m_error.clear();
    Paths::ensureDirectory(QFileInfo(m_filePath).absolutePath());
    // O_CLOEXEC: a program started from this one must not inherit the lock.
    const int fd = ::open(QFile::encodeName(m_filePath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // With LOCK_NB, EWOULDBLOCK means another holder has the lock. This is not an error, so
        // m_error stays empty.
        if (error == EWOULDBLOCK)
            return Result::HeldElsewhere;
        m_error = QString::fromLocal8Bit(std::strerror(error));
        return Result::Failed;
    }
    m_fd = fd;
    // The holder's process id, for whoever looks at the file; not used for locking.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Truncating first keeps a shorter pid from leaving digits of an older one. A failed write is
    // ignored because the lock is already held.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    return Result::Acquired;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace qv
