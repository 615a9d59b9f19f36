#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

//! Reads a whole input (a report file, INI text) into memory with a bound.
//!
//! Only a regular file is read (after following symbolic links): a device
//! (/dev/zero), a FIFO, a directory or a socket is refused before anything is
//! read, with the reason, and a FIFO never blocks the caller. A file larger than
//! the limit is refused by its size without being read, and one that grows
//! while it is read is cut off at the limit and refused.
//!
//! On failure \a error is set to the reason, written to follow the input's
//! name ("is a FIFO, not a regular file", "No such file or directory").
//!
//! It links Qt Core only, so the print engine, which stands alone, reads its
//! report files through it as well.
class InputFile
{
public:
    //! Reads the file at \a path, at most \a maxBytes bytes.
    static bool read(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error);

    //! Call first thing in main: notes whether standard input was closed, then
    //! points each of the descriptors 0, 1 and 2 that is closed at /dev/null,
    //! so a file opened later (the log) never takes its place.
    static void guardStandardStreams();

    //! Reads standard input to its end, at most \a maxBytes bytes. A closed
    //! standard input, a directory on it and a read error are failures.
    static bool readStandardInput(qint64 maxBytes, QByteArray *bytes, QString *error);

    //! Reads the open descriptor \a fd to its end, as readStandardInput reads
    //! descriptor 0; \a fd stays open.
    static bool readDescriptor(int fd, qint64 maxBytes, QByteArray *bytes, QString *error);

    //! "16 MB" for 16 * 1024 * 1024, for messages and help texts.
    static QString sizeText(qint64 bytes);
};

} // namespace qv
