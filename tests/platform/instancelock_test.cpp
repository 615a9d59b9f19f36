/*
 * Checks that InstanceLock lets only one holder own a directory at a time. It also checks that a
 * lock file left by a process that ended without releasing does not block a new holder. A folder
 * where no lock can be made gives Failed with an error text rather than HeldElsewhere.
 */
#include "platform/instancelock.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

TEST(InstanceLock, OneHolderPerDirectory)
{
    const QString dir = test::scratchDir();
    InstanceLock first(QStringLiteral("Quorvel"), dir);
    // Both objects live in this one process, so the refusal comes from the lock itself and not
    // from a process check.
    InstanceLock second(QStringLiteral("Quorvel"), dir);
    EXPECT_EQ(first.tryAcquire(), InstanceLock::Result::Acquired);
    EXPECT_EQ(second.tryAcquire(), InstanceLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.isHeld());

    // Another workstation folder is another lock.
    InstanceLock elsewhere(QStringLiteral("Quorvel"), dir + QStringLiteral("/other"));
    EXPECT_EQ(elsewhere.tryAcquire(), InstanceLock::Result::Acquired);

    first.release();
    EXPECT_EQ(second.tryAcquire(), InstanceLock::Result::Acquired);
    // The lock file holds the holder's process id as decimal text, here this test's own.
    EXPECT_EQ(test::readText(second.filePath()).trimmed().toLongLong(), qint64(::getpid()));
}

TEST(InstanceLock, ALockFileLeftByACrashDoesNotBlock)
{
    const QString dir = test::scratchDir();
    // A process that takes the lock and dies without releasing it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once, so the lock's destructor never runs and nothing is released.
    if (child == 0) {
        InstanceLock lock(QStringLiteral("Quorvel"), dir);
        ::_exit(lock.tryAcquire() == InstanceLock::Result::Acquired ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    InstanceLock lock(QStringLiteral("Quorvel"), dir);
    ASSERT_TRUE(QFile::exists(lock.filePath()));
    EXPECT_EQ(lock.tryAcquire(), InstanceLock::Result::Acquired);
}

TEST(InstanceLock, AnUnusableFolderIsAFailureNotAHolder)
{
    InstanceLock lock(QStringLiteral("Quorvel"), QStringLiteral("/proc/no-such-place"));
    EXPECT_EQ(lock.tryAcquire(), InstanceLock::Result::Failed);
    EXPECT_FALSE(lock.errorString().isEmpty());
}
