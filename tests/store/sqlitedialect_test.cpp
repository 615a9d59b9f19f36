// What only the embedded store's dialect does: values stored as text and SQLite's error codes.
#include "store/sqlitedialect.h"
#include "store/storesession.h"
#include "store/tablecursor.h"
#include "store/tableschema.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

TEST(SqliteDialect, DatesAndTimeStampsAreStoredAsTextThatSortsLikeTheValues)
{
    // Filters compare the stored text with < and >, so its order must be the values' order.
    const SqliteDialect dialect;
    const QList<QDate> dates{QDate(999, 12, 31), QDate(2026, 1, 31), QDate(2026, 2, 1), QDate(2026, 10, 1), QDate(9999, 1, 1)};
    for (qsizetype i = 1; i < dates.size(); ++i) {
        const QString before = dialect.toDb(FieldType::Date, dates[i - 1]).toString();
        const QString after = dialect.toDb(FieldType::Date, dates[i]).toString();
        EXPECT_LT(before, after) << before.toStdString() << " / " << after.toStdString();
        EXPECT_EQ(dialect.fromDb(FieldType::Date, after).toDate(), dates[i]);
    }
    const QDate day(2026, 3, 31);
    const QList<QDateTime> stamps{QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(9, 59, 59, 999)),
                                  QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(23, 59, 59, 999)),
                                  QDateTime(day.addDays(1), QTime(0, 0))};
    for (qsizetype i = 1; i < stamps.size(); ++i) {
        const QString before = dialect.toDb(FieldType::Timestamp, stamps[i - 1]).toString();
        const QString after = dialect.toDb(FieldType::Timestamp, stamps[i]).toString();
        EXPECT_LT(before, after) << before.toStdString() << " / " << after.toStdString();
        EXPECT_EQ(SqlDialect::parseTimestamp(dialect.fromDb(FieldType::Timestamp, after).toString()), stamps[i]);
    }
    // A filter's bound values take the same form as the stored ones.
    EXPECT_EQ(dialect.bindValue(day), dialect.toDb(FieldType::Date, day));
    EXPECT_EQ(dialect.bindValue(stamps[1]), dialect.toDb(FieldType::Timestamp, stamps[1]));
    EXPECT_EQ(dialect.bindValue(true), dialect.toDb(FieldType::Boolean, true));
}

TEST(SqliteDialect, OnlyADatabaseHeldByAnotherConnectionIsBusy)
{
    const SqliteDialect dialect;
    const QString file = test::scratchDir() + QStringLiteral("/busy.sqlite");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(file);
        ASSERT_TRUE(holder.open());
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        writer.setDatabaseName(file);
        writer.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ASSERT_TRUE(writer.open());
        QSqlQuery hold(holder);
        ASSERT_TRUE(hold.exec(QStringLiteral("CREATE TABLE t (n INTEGER CHECK (n > 0))")));

        QSqlQuery write(writer);
        ASSERT_FALSE(write.exec(QStringLiteral("INSERT INTO t VALUES (0)")));
        EXPECT_EQ(dialect.classify(write.lastError(), writer.driver()), SqlFailure::Refused) << "a failed check";
        ASSERT_FALSE(write.exec(QStringLiteral("SELECT * FROM no_such_table")));
        EXPECT_EQ(dialect.classify(write.lastError(), writer.driver()), SqlFailure::Refused) << "a missing table";

        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_FALSE(write.exec(QStringLiteral("INSERT INTO t VALUES (1)")));
        EXPECT_EQ(dialect.classify(write.lastError(), writer.driver()), SqlFailure::Busy) << write.lastError().text().toStdString();
        ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
        EXPECT_TRUE(write.exec(QStringLiteral("INSERT INTO t VALUES (1)")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    // SQLITE_LOCKED, a table locked within one shared cache, is waited on the same way.
    EXPECT_EQ(dialect.classify(QSqlError(QString(), QString(), QSqlError::StatementError, QStringLiteral("6")), nullptr),
              SqlFailure::Busy);
}

TEST(SqliteDialect, DatabaseAndSideFilesFollowTheFolderGroupAndAreNotWorldReadable)
{
    // The folder of a group of workstations: group-owned, new files inherit the group.
    const QString dir = test::scratchDir() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QByteArray dirPath = QFile::encodeName(dir);
    const gid_t group = ::geteuid() == 0 ? 4242 : ::getegid();
    ASSERT_EQ(::chown(dirPath.constData(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(dirPath.constData(), 02770), 0);
    const mode_t oldMask = ::umask(022);
    {
        StoreSession session;
        session.open(StoreLocation::parse(dir));
        TableCursor sessions(session, InternalTables::session());
        sessions.open();
        sessions.insert();
        sessions[QStringLiteral("User Name")].setString(QStringLiteral("ANNA"));
        sessions.post();
        for (const char *suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(StoreLocation::parse(dir).sqliteFile() + QString::fromLatin1(suffix)).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0660u);
            EXPECT_EQ(st.st_gid, group);
        }
    }
    ::umask(oldMask);
}
