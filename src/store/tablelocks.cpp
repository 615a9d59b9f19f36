/*
 * Counts this process's shared and exclusive uses of each table and turns them into one lock per
 * table, moved through a backend's lockTo only when the strongest mode held changes, so nested
 * uses cost one operating-system or server lock. FileTableLocks holds an flock on one descriptor
 * per table, and AdvisoryTableLocks runs PostgreSQL advisory lock statements through its callback.
 * Acquiring can throw, releasing never does, and reacquireAll rebuilds every lock from the counts.
 */
#include "tablelocks.h"

#include "storeerror.h"
#include "tableschema.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

TableLocks::~TableLocks() = default;

void TableLocks::change(const QString &table, const std::function<void(Count &)> &apply)
{
    // operator[] creates a zero count for a table seen for the first time.
    Count &count = m_counts[table];
    const Mode before = count.held();
    // The change is tried on a copy, so a refused lock leaves the counts as they were.
    Count after = count;
    apply(after);
    // Example: a second shared use keeps the mode Shared and touches no lock, while a first
    // exclusive use over one shared use moves Shared to Exclusive.
    if (after.held() != before && !lockTo(table, before, after.held())) {
        // For exclusive use, any other process holding the table is the obstacle; for shared use,
        // only another process's exclusive use is.
        if (after.held() == Mode::Exclusive)
            throw StoreError(StoreErrorCode::TableInUse,
                             QStringLiteral("Table %1 is open in another copy of the program").arg(table),
                             {QStringLiteral("Exclusive use was asked for")});
        throw StoreError(StoreErrorCode::TableExclusive,
                         QStringLiteral("Table %1 is in exclusive use by another copy of the program").arg(table));
    }
    count = after;
    if (count.held() == Mode::None)
        m_counts.remove(table);
}

void TableLocks::acquireShared(const QString &table)
{
    change(table, [](Count &c) { ++c.shared; });
}

void TableLocks::acquireExclusive(const QString &table)
{
    change(table, [](Count &c) { ++c.exclusive; });
}

void TableLocks::release(const QString &table, const std::function<void(Count &)> &apply)
{
    Count &count = m_counts[table];
    const Mode before = count.held();
    // The counts change before the lock moves, so they follow even when the move fails.
    apply(count);
    try {
        if (count.held() != before)
            lockTo(table, before, count.held());
    } catch (const StoreError &) {
        // the connection is gone, and its locks with it
    }
    if (count.held() == Mode::None)
        m_counts.remove(table);
}

void TableLocks::releaseShared(const QString &table)
{
    // value() inserts nothing, and the guard keeps a release without a matching acquire from
    // driving a count negative.
    if (m_counts.value(table).shared > 0)
        release(table, [](Count &c) { --c.shared; });
}

void TableLocks::releaseExclusive(const QString &table)
{
    if (m_counts.value(table).exclusive > 0)
        release(table, [](Count &c) { --c.exclusive; });
}

QStringList TableLocks::reacquireAll()
{
    QStringList lost;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
        // The move starts from None because the old locks went with the connection; the counts of
        // lost tables are left as they are.
        if (!lockTo(it.key(), Mode::None, it.value().held()))
            lost << it.key();
    }
    return lost;
}

// --- FileTableLocks ---

FileTableLocks::FileTableLocks(QString directory)
    : m_directory(std::move(directory))
{}

FileTableLocks::~FileTableLocks()
{
    // Closing each descriptor drops its flock.
    for (int fd : std::as_const(m_fds))
        ::close(fd);
}

bool FileTableLocks::lockTo(const QString &table, Mode from, Mode to)
{
    int fd = m_fds.value(table, -1);
    if (to == Mode::None) {
        if (fd >= 0) {
            ::close(fd);
            m_fds.remove(table);
        }
        return true;
    }
    if (fd < 0) {
        const QString path = m_directory + QLatin1Char('/') + table + QStringLiteral(".lock");
        // O_CREAT makes the lock file on first use, and O_CLOEXEC keeps the descriptor out of
        // programs started through exec.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            throw StoreError(StoreErrorCode::CannotOpen, QStringLiteral("The lock file %1 cannot be opened").arg(path));
        m_fds.insert(table, fd);
    }
    // LOCK_NB makes a busy lock fail at once instead of waiting.
    const int operation = (to == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(fd, operation) == 0)
        return true;
    // A refused change may have dropped the lock held before: take it back.
    if (from == Mode::Shared)
        ::flock(fd, LOCK_SH | LOCK_NB);
    // A descriptor opened only for this attempt is closed, so no lock file stays open for a table
    // that is not held.
    if (from == Mode::None) {
        ::close(fd);
        m_fds.remove(table);
    }
    return false;
}

// --- AdvisoryTableLocks ---

AdvisoryTableLocks::AdvisoryTableLocks(std::function<bool(const QString &)> run)
    : m_run(std::move(run))
{}

namespace {

// The advisory lock key of a table: a fixed class and the table's position.
QString lockKey(const QString &table)
{
    // Positions count from 1, leaving 0 for the key used while making the tables. Example:
    // "access", second in all(), gives "kKeyClass, 2". A name outside the list falls back to its
    // hash kept to 31 bits.
    int index = 0;
    for (int i = 0; i < InternalTables::all().size(); ++i) {
        if (InternalTables::all()[i]->sqlName == table)
            index = i + 1;
    }
    return QStringLiteral("%1, %2").arg(AdvisoryTableLocks::kKeyClass).arg(index ? index : int(qHash(table) & 0x7fffffff));
}

} // namespace

bool AdvisoryTableLocks::lockTo(const QString &table, Mode from, Mode to)
{
    // The key is substituted as the two integer arguments of the advisory lock functions.
    const QString key = lockKey(table);
    // Take the new lock before dropping the old one, so a refusal keeps the old.
    if (to == Mode::Shared && !m_run(QStringLiteral("SELECT pg_try_advisory_lock_shared(%1)").arg(key)))
        return false;
    if (to == Mode::Exclusive && !m_run(QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(key)))
        return false;
    // Server advisory locks stack within a session, so the old lock must be released explicitly
    // once the new one is held; a move to None does only this release.
    if (from == Mode::Shared)
        m_run(QStringLiteral("SELECT pg_advisory_unlock_shared(%1)").arg(key));
    if (from == Mode::Exclusive)
        m_run(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(key));
    return true;
}

} // namespace qv
