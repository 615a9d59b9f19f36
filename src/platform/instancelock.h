#pragma once

#include <QString>

namespace qv {

//! The single-instance lock: one holder per workstation. It is an flock on a
//! lock file, so the kernel frees it when the holding process ends in any way
//! and a copy that crashed never blocks the next start.
class InstanceLock
{
public:
    enum class Result { Acquired, HeldElsewhere, Failed };

    explicit InstanceLock(const QString &name, const QString &directory);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    //! Takes the lock without waiting. Failed means the lock file could not be
    //! opened at all (see errorString()); the caller decides whether to go on.
    Result tryAcquire();
    void release();
    bool isHeld() const { return m_fd >= 0; }
    QString filePath() const { return m_filePath; }
    QString errorString() const { return m_error; }

private:
    QString m_filePath;
    QString m_error;
    int m_fd = -1;
};

} // namespace qv
