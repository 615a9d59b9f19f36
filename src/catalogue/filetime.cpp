/*
 * Packs a QDateTime into a 32-bit local file time in two-second steps, unpacks it, and reads a
 * file's packed modification time. Rows are compared in this packed form, and postConfiguration
 * stores an unpacked value as the row's stamp.
 */
#include "filetime.h"

#include <QFileInfo>

namespace qv {

quint32 packFileTime(const QDateTime &time)
{
    if (!time.isValid())
        return 0;
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    // Seven bits of years give 1980 through 2107.
    if (date.year() < 1980 || date.year() > 1980 + 127)
        return 0;
    // For example, 2024-03-15 14:30:45 packs as 44<<25 | 3<<21 | 15<<16 | 14<<11 | 30<<5 | 22.
    return quint32(date.year() - 1980) << 25 | quint32(date.month()) << 21 | quint32(date.day()) << 16
           | quint32(clock.hour()) << 11 | quint32(clock.minute()) << 5 | quint32(clock.second() / 2);
}

QDateTime unpackFileTime(quint32 packed)
{
    if (packed == 0)
        return {};
    // 0 is caught first because it would decode to month 0 and day 0.
    const QDate date(int(packed >> 25) + 1980, int(packed >> 21 & 0xF), int(packed >> 16 & 0x1F));
    const QTime clock(int(packed >> 11 & 0x1F), int(packed >> 5 & 0x3F), int(packed & 0x1F) * 2);
    if (!date.isValid() || !clock.isValid())
        return {};
    return QDateTime(date, clock);
}

quint32 packedFileTime(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return 0;
    return packFileTime(info.lastModified());
}

} // namespace qv
