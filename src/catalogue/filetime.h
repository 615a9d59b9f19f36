#pragma once

// The packed file time: the file system's date and time of a report file in
// two-second steps, local time, in 32 bits (years since 1980 in bits 25..31,
// month 21..24, day 16..20, hour 11..15, minute 5..10, seconds / 2 in 0..4).
// A catalogue row is current only while its stored stamp packs to the same
// value as its report file's modification time.

#include <QDateTime>
#include <QString>

namespace qv {

//! \a time (taken as local time) packed; 0 for an invalid time or one that the
//! packed form cannot hold (before 1980 or after 2107). Odd seconds round down.
quint32 packFileTime(const QDateTime &time);
//! The local time that \a packed stands for; an invalid QDateTime for 0 or a
//! value whose fields make no date and time.
QDateTime unpackFileTime(quint32 packed);
//! The packed modification time of the regular file at \a path; 0 when there is
//! no such file or its time cannot be packed.
quint32 packedFileTime(const QString &path);

} // namespace qv
