// A write whose commit fails is reported, names the cause, and leaves the stored row as it was.
#include "storefixture.h"

#include "store/postgresdialect.h"
#include "store/sqlitedialect.h"
#include "store/storeerror.h"

#include <QSqlError>

#if !QV_STORE_BACKEND_PG
#include <sqlite3.h>
#endif

using namespace qv;
using namespace qv::test;

namespace {

#if QV_STORE_BACKEND_PG

// A deferred trigger fails at commit, as a server whose disk filled up does:
// the statement itself has run and returned its row by then.
void makeCommitsFail(StoreSession &session, const QString &table)
{
    session.execSql(QStringLiteral("CREATE FUNCTION qv_full_disk() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$ BEGIN RAISE EXCEPTION 'could not extend file' USING ERRCODE = 'disk_full'; END $$"),
                    QStringLiteral("Test"));
    session.execSql(QStringLiteral("CREATE CONSTRAINT TRIGGER qv_full_disk AFTER INSERT OR UPDATE ON %1 "
                                   "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION qv_full_disk()")
                        .arg(SqlDialect::quoted(table)),
                    QStringLiteral("Test"));
}

#else

// A file system shim over SQLite's own: while armed, writes to the write-ahead
// log fail as they do on a full disk. The log is written only when a
// transaction commits, so it is the commit that fails.
bool g_diskFull = false;
sqlite3_vfs *g_real = nullptr;

struct ShimFile
{
    sqlite3_file base;
    bool isLog;
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

ShimFile *shim(sqlite3_file *file) { return reinterpret_cast<ShimFile *>(file); }
sqlite3_file *real(sqlite3_file *file) { return shim(file)->real(); }

int shimClose(sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); }
int shimRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
int shimWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    if (g_diskFull && shim(f)->isLog)
        return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int shimTruncate(sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
int shimSync(sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int shimFileSize(sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); }
int shimLock(sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int shimUnlock(sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int shimCheckReserved(sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int shimFileControl(sqlite3_file *f, int op, void *arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int shimSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int shimDevice(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int shimShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int shimShmLock(sqlite3_file *f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void shimShmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
int shimShmUnmap(sqlite3_file *f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }

const sqlite3_io_methods g_methods = {2, shimClose, shimRead, shimWrite, shimTruncate, shimSync, shimFileSize, shimLock,
                                      shimUnlock, shimCheckReserved, shimFileControl, shimSectorSize, shimDevice,
                                      shimShmMap, shimShmLock, shimShmBarrier, shimShmUnmap, nullptr, nullptr};

int shimOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    ShimFile *s = shim(file);
    s->base.pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, s->real(), flags, outFlags);
    if (rc == SQLITE_OK && s->real()->pMethods) {
        s->isLog = (flags & SQLITE_OPEN_WAL) != 0;
        s->base.pMethods = &g_methods;
    }
    return rc;
}

// Made the default once per test process, before the store's first connection.
void installShim()
{
    static sqlite3_vfs vfs;
    if (g_real)
        return;
    g_real = sqlite3_vfs_find(nullptr);
    vfs = *g_real;
    vfs.zName = "qv-full-disk";
    vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
    vfs.xOpen = shimOpen;
    sqlite3_vfs_register(&vfs, 1);
}

#endif

class WriteFailureTest : public StoreFixture
{
protected:
    void SetUp() override
    {
#if !QV_STORE_BACKEND_PG
        installShim();
        g_diskFull = false;
#endif
        StoreFixture::SetUp();
    }
    void TearDown() override
    {
#if !QV_STORE_BACKEND_PG
        g_diskFull = false;
#endif
    }
    void failCommits()
    {
#if QV_STORE_BACKEND_PG
        makeCommitsFail(session, InternalTables::session().sqlName);
#else
        g_diskFull = true;
#endif
    }
};

} // namespace

TEST_F(WriteFailureTest, AFailedCommitOfAnInsertOrAnUpdateIsAnErrorThatSaysWhy)
{
    TableCursor sessions(session, InternalTables::session());
    sessions.open();
    const int kept = addSession(sessions, QStringLiteral("ANNA"), QStringLiteral("SystemAdmin"));
    failCommits();

    // An update: RETURNING has given the row back before the commit fails.
    ASSERT_TRUE(sessions.locate(QStringLiteral("Validation #"), kept));
    sessions.edit();
    sessions[QStringLiteral("User Name")].setString(QStringLiteral("BERT"));
    try {
        sessions.post();
        ADD_FAILURE() << "the update was reported stored";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.code(), StoreErrorCode::Sql);
        EXPECT_TRUE(e.message().contains(QLatin1String("disk is full"))) << e.message().toStdString();
    }
    sessions.cancel();

    // An insert: its new number came back, yet nothing was stored.
    try {
        addSession(sessions, QStringLiteral("CARL"), QStringLiteral("SystemAdmin"));
        ADD_FAILURE() << "the insert was reported stored";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("disk is full"))) << e.message().toStdString();
    }
    sessions.cancel();

    // What another process sees: the row as it was, and nothing more.
    auto other = openOtherSession();
    TableCursor seen(*other, InternalTables::session());
    seen.open();
    EXPECT_EQ(seen.recordCount(), 1);
    ASSERT_TRUE(seen.locate(QStringLiteral("Validation #"), kept));
    EXPECT_EQ(seen[QStringLiteral("User Name")].asString(), QStringLiteral("ANNA"));
}

#if !QV_STORE_BACKEND_PG // no database needed: once is enough
TEST(WriteFailureCause, DiskFullAndReadOnlyAreNamedBesidesTheDatabaseWords)
{
    struct Case
    {
        const SqlDialect *dialect;
        const char *nativeCode;
        const char *cause; // empty: the database's words alone
    };
    const SqliteDialect sqlite;
    const PostgresDialect postgres;
    const Case cases[] = {
        {&sqlite, "13", "the disk is full"},
        {&sqlite, "8", "the data folder is read-only"},
        {&sqlite, "19", ""},  // a constraint: the database's words say it
        {&postgres, "53100", "the database server's disk is full"},
        {&postgres, "25006", "the database is read-only"},
        {&postgres, "23505", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nativeCode);
        const QSqlError error(QStringLiteral("driver"), QStringLiteral("words"), QSqlError::StatementError,
                              QString::fromLatin1(c.nativeCode));
        EXPECT_EQ(c.dialect->writeFailureCause(error), QString::fromLatin1(c.cause));
    }
}
#endif
