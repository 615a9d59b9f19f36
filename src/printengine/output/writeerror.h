#pragma once

#include <QFileDevice>
#include <QString>

#include <cerrno>
#include <cstring>

namespace qv::pe {

//! Why writing or committing \a file failed, for a message: the file's own
//! error text, or, where Qt could only say "Unknown error" (a full disk seen
//! when the written data is flushed), the system's text for \a savedErrno, the
//! errno taken right after the failing call.
inline QString writeFailure(const QFileDevice &file, int savedErrno)
{
    const QString reason = file.errorString();
    if (savedErrno != 0 && (reason.isEmpty() || reason == QLatin1String("Unknown error")))
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    return reason;
}

} // namespace qv::pe
