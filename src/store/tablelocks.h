#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv {

//! Keeps track of which internal tables this process has open, so that another
//! process can be refused exclusive use. Locks are held by the operating
//! system or the database server for this process only: they go when it ends,
//! however it ends.
class TableLocks
{
public:
    virtual ~TableLocks();

    //! One more shared use; throws StoreError(TableExclusive) when another
    //! process uses the table exclusively.
    void acquireShared(const QString &table);
    //! One more exclusive use; throws StoreError(TableInUse) when another
    //! process has the table open.
    void acquireExclusive(const QString &table);
    void releaseShared(const QString &table);
    void releaseExclusive(const QString &table);

    //! Takes every held lock again (after a lost database connection dropped
    //! them); returns the tables another process took meanwhile.
    QStringList reacquireAll();

protected:
    enum class Mode { None, Shared, Exclusive };
    //! Moves this process's lock on \a table to \a mode without waiting;
    //! false when another process is in the way.
    virtual bool lockTo(const QString &table, Mode from, Mode to) = 0;

private:
    struct Count
    {
        int shared = 0;
        int exclusive = 0;
        Mode held() const { return exclusive > 0 ? Mode::Exclusive : shared > 0 ? Mode::Shared : Mode::None; }
    };
    void change(const QString &table, const std::function<void(Count &)> &apply);
    //! A release never fails: the counts always follow, and a lock that cannot
    //! be moved now is put right at the next reconnection.
    void release(const QString &table, const std::function<void(Count &)> &apply);
    QHash<QString, Count> m_counts;
};

//! Locks as flock()s on "<table>.lock" files beside an SQLite database.
class FileTableLocks final : public TableLocks
{
public:
    explicit FileTableLocks(QString directory);
    ~FileTableLocks() override;

protected:
    bool lockTo(const QString &table, Mode from, Mode to) override;

private:
    QString m_directory;
    QHash<QString, int> m_fds;
};

//! Locks as session-level advisory locks of a PostgreSQL connection. \a run
//! executes one statement returning a boolean.
class AdvisoryTableLocks final : public TableLocks
{
public:
    explicit AdvisoryTableLocks(std::function<bool(const QString &sql)> run);

    //! The first half of every advisory lock key of the store; the second is
    //! the table's position among the internal tables (0: making the tables).
    static constexpr int kKeyClass = 5395276;

protected:
    bool lockTo(const QString &table, Mode from, Mode to) override;

private:
    std::function<bool(const QString &sql)> m_run;
};

} // namespace qv
