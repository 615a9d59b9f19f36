/*
 * Reads a whole input into memory under a size limit. A named file is checked by stat, opened
 * without blocking, checked again by fstat on the descriptor, and then read in chunks by
 * readBounded, which stops one byte past the limit. Standard input and other descriptors go
 * through readDescriptor, which measures only regular files and otherwise reads up to the limit.
 * Failures go through fail, which fills the optional error text with a reason worded to follow the
 * input's name. guardStandardStreams has to run before readStandardInput, because it records
 * whether descriptor 0 was closed before reopening it.
 */
#include "inputfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Bytes asked of read() per call; it is also the expected size used for a descriptor whose length
// is not known.
constexpr qint64 kChunk = 64 * 1024;

// Set by guardStandardStreams before it reopens descriptor 0, since after that descriptor 0 would
// look open.
bool g_standardInputClosed = false;

// The error pointer may be null. The result is always false, so a caller can return it directly.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

//! Why a file of \a mode is not read, or an empty text for a regular file.
QString notRegularReason(mode_t mode)
{
    QString kind;
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        kind = QStringLiteral("a directory");
    else if (S_ISFIFO(mode))
        kind = QStringLiteral("a FIFO");
    else if (S_ISCHR(mode))
        kind = QStringLiteral("a character device");
    else if (S_ISBLK(mode))
        kind = QStringLiteral("a block device");
    else if (S_ISSOCK(mode))
        kind = QStringLiteral("a socket");
    else
        kind = QStringLiteral("a special file");
    return QStringLiteral("is %1, not a regular file").arg(kind);
}

QString tooLargeReason(qint64 size, qint64 maxBytes)
{
    return QStringLiteral("is %1 bytes, more than the limit of %2 bytes (%3)")
        .arg(size)
        .arg(maxBytes)
        .arg(InputFile::sizeText(maxBytes));
}

//! Reads \a fd to its end or until more than \a maxBytes bytes have come.
bool readBounded(int fd, qint64 expected, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    QByteArray data;
    // Reserves the expected size capped at the limit, plus one for the probe byte past it. This is
    // only a hint; the resizes below set the real length.
    data.reserve(qsizetype(std::min(expected, maxBytes) + 1));
    qint64 total = 0;
    for (;;) {
        // One byte past the limit is enough to know the input is too large.
        const qint64 room = maxBytes + 1 - total;
        // With maxBytes 10, room is 0 once 11 bytes have come, so the input is refused without
        // reading further.
        if (room <= 0)
            return fail(error, QStringLiteral("is larger than the limit of %1 bytes (%2)")
                                   .arg(maxBytes)
                                   .arg(InputFile::sizeText(maxBytes)));
        const qint64 want = std::min(room, kChunk);
        // Grows the buffer to hold the next read; the unused tail is trimmed by the final resize.
        data.resize(qsizetype(total + want));
        const ssize_t got = ::read(fd, data.data() + total, size_t(want));
        if (got < 0) {
            // A read interrupted by a signal is retried with the same room.
            if (errno == EINTR)
                continue;
            return fail(error, systemError(errno));
        }
        // End of input. total is at most maxBytes here, because any larger total is refused at the
        // top of the loop.
        if (got == 0)
            break;
        total += got;
    }
    data.resize(qsizetype(total));
    // bytes may be null, which makes the call a check that the input fits.
    if (bytes)
        *bytes = std::move(data);
    return true;
}

} // namespace

bool InputFile::read(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    if (path.isEmpty())
        return fail(error, QStringLiteral("no file name given"));
    const QByteArray name = QFile::encodeName(path);
    // A NUL would cut the name short at the system call, so a different file would be opened.
    if (name.contains('\0'))
        return fail(error, QStringLiteral("the file name holds a NUL character"));

    // The type first: opening a FIFO or a device may block or act on it.
    struct stat before {};
    if (::stat(name.constData(), &before) != 0)
        return fail(error, systemError(errno));
    if (const QString reason = notRegularReason(before.st_mode); !reason.isEmpty())
        return fail(error, reason);
    // The file is refused by its size before it is opened; a size exactly equal to maxBytes is
    // accepted.
    if (before.st_size > maxBytes)
        return fail(error, tooLargeReason(before.st_size, maxBytes));

    // Opened without blocking and checked again, in case the name now leads elsewhere.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, systemError(errno));
    struct stat opened {};
    // ok stays false on every error branch, so the one close below runs on each path.
    bool ok = false;
    if (::fstat(fd, &opened) != 0) {
        fail(error, systemError(errno));
    } else if (const QString reason = notRegularReason(opened.st_mode); !reason.isEmpty()) {
        fail(error, reason);
    } else if (opened.st_size > maxBytes) {
        fail(error, tooLargeReason(opened.st_size, maxBytes));
    } else {
        // The size from fstat is only the expected size; a file that has grown since is still cut
        // off by readBounded.
        ok = readBounded(fd, opened.st_size, maxBytes, bytes, error);
    }
    ::close(fd);
    return ok;
}

void InputFile::guardStandardStreams()
{
    // Checked before the loop, since the loop may put /dev/null on descriptor 0.
    g_standardInputClosed = ::fcntl(STDIN_FILENO, F_GETFD) == -1;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1)
            continue;
        // Because the loop fills 0, 1 and 2 in order, open normally returns fd itself. dup2 covers
        // the case where it does not.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

bool InputFile::readStandardInput(qint64 maxBytes, QByteArray *bytes, QString *error)
{
    // Descriptor 0 now leads to /dev/null and would read as empty input, so a closed standard
    // input is reported as such instead.
    if (g_standardInputClosed)
        return fail(error, QStringLiteral("is closed"));
    return readDescriptor(STDIN_FILENO, maxBytes, bytes, error);
}

bool InputFile::readDescriptor(int fd, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return fail(error, QStringLiteral("is closed"));
    if (S_ISDIR(info.st_mode))
        return fail(error, QStringLiteral("is a directory"));
    // A pipe, a terminal or a device is read up to the limit; a regular file is
    // measured first.
    qint64 expected = kChunk;
    if (S_ISREG(info.st_mode)) {
        // Only the bytes after the current offset are left to read. If lseek fails it returns -1,
        // and that is counted as offset 0.
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        const qint64 left = info.st_size - (position > 0 ? position : 0);
        if (left > maxBytes)
            return fail(error, tooLargeReason(left, maxBytes));
        expected = left;
    }
    return readBounded(fd, expected, maxBytes, bytes, error);
}

// Uses the largest unit that divides the value exactly: 2048 gives "2 KB", 1536 gives "1536
// bytes", and 0 gives "0 bytes".
QString InputFile::sizeText(qint64 bytes)
{
    constexpr qint64 kMB = 1024 * 1024;
    constexpr qint64 kKB = 1024;
    if (bytes >= kMB && bytes % kMB == 0)
        return QStringLiteral("%1 MB").arg(bytes / kMB);
    if (bytes >= kKB && bytes % kKB == 0)
        return QStringLiteral("%1 KB").arg(bytes / kKB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace qv
