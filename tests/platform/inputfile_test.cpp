/*
 * Tests InputFile, which reads a whole file, by path or by open descriptor, only when it is a
 * regular file within a byte limit, and otherwise returns false with a reason. Each kind of
 * non-regular file is built in a scratch directory. Error texts are matched by their start.
 */
#include "platform/inputfile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv;

namespace {

constexpr qint64 kLimit = 1000;

// True only when the file opened and every byte was written.
bool makeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

//! A file of \a size bytes that takes no room on the disk (a hole).
bool makeSparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

} // namespace

TEST(InputFile, ReadsRegularFilesUpToTheLimitAndRefusesEverythingElseBeforeReading)
{
    const QString dir = test::scratchDir();
    ASSERT_TRUE(makeFile(dir + QStringLiteral("/small.txt"), "a\nb\n"));
    ASSERT_TRUE(makeFile(dir + QStringLiteral("/empty.txt"), QByteArray()));
    ASSERT_TRUE(makeFile(dir + QStringLiteral("/exact.txt"), QByteArray(kLimit, 'x')));
    ASSERT_TRUE(makeFile(dir + QStringLiteral("/over.txt"), QByteArray(kLimit + 1, 'x')));
    // 2^36 bytes is 68719476736, far above the limit, yet the file takes no disk space; its size
    // is refused before any reading.
    ASSERT_TRUE(makeSparseFile(dir + QStringLiteral("/huge.txt"), qint64(1) << 36));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/fifo")).constData(), 0600), 0);
    // Symbolic links: one to a character device, refused like the device itself, and one to a
    // regular file, which is read through the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), dir + QStringLiteral("/random-link")));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/small.txt"), dir + QStringLiteral("/small-link")));
    // A listening socket in the file system.
    const QByteArray socketPath = QFile::encodeName(dir + QStringLiteral("/socket"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The zeroed address keeps sun_path terminated, which is why the path must be shorter than the
    // array.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    struct Case { QString name; bool ok; QByteArray bytes; QString reason; };
    const Case cases[] = {
        {"small.txt", true, "a\nb\n", ""},
        {"empty.txt", true, "", ""},
        {"exact.txt", true, QByteArray(kLimit, 'x'), ""},
        {"small-link", true, "a\nb\n", ""},
        {"over.txt", false, "", "is 1001 bytes, more than the limit of 1000 bytes"},
        {"huge.txt", false, "", "is 68719476736 bytes, more than the limit of 1000 bytes"},
        {"fifo", false, "", "is a FIFO, not a regular file"}, // would block if it were opened for reading
        {"random-link", false, "", "is a character device, not a regular file"},
        {".", false, "", "is a directory, not a regular file"},
        {"socket", false, "", "is a socket, not a regular file"},
        {"missing.txt", false, "", "No such file or directory"},
    };
    for (const Case &c : cases) {
        // A sentinel value, so a success proves the output was replaced with the file's bytes.
        QByteArray bytes = "untouched";
        QString error;
        const bool ok = InputFile::read(dir + QLatin1Char('/') + c.name, kLimit, &bytes, &error);
        EXPECT_EQ(ok, c.ok) << c.name.toStdString() << ": " << error.toStdString();
        if (c.ok)
            EXPECT_EQ(bytes, c.bytes) << c.name.toStdString();
        else
            EXPECT_TRUE(error.startsWith(c.reason)) << c.name.toStdString() << ": " << error.toStdString();
    }
    ::close(listener);

    for (const char *device : {"/dev/zero", "/dev/null"}) {
        QString error;
        // No output buffer is passed, since these are refused by their file type without reading.
        EXPECT_FALSE(InputFile::read(QString::fromLatin1(device), kLimit, nullptr, &error)) << device;
        EXPECT_EQ(error, QStringLiteral("is a character device, not a regular file"));
    }
    QString error;
    // An empty path is refused with its own message.
    EXPECT_FALSE(InputFile::read(QString(), kLimit, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("no file name given"));
}

TEST(InputFile, ReadsAStreamToItsEndWithinTheLimit)
{
    const QString dir = test::scratchDir();
    ASSERT_TRUE(makeFile(dir + QStringLiteral("/big.txt"), QByteArray(kLimit + 1, 'x')));

    struct Case { const char *what; QByteArray written; bool ok; QString reason; };
    const Case cases[] = {
        {"a short text", "[Report]\nA=1\n", true, ""},
        {"nothing", "", true, ""},
        {"the limit", QByteArray(kLimit, 'y'), true, ""},
        {"one byte more", QByteArray(kLimit + 1, 'y'), false, "is larger than the limit of 1000 bytes"},
    };
    for (const Case &c : cases) {
        // Written ahead into a pipe (it holds 64 KB) and closed, so the reader meets its end.
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        ASSERT_EQ(::write(pipeEnds[1], c.written.constData(), size_t(c.written.size())), c.written.size());
        ::close(pipeEnds[1]);
        QByteArray bytes;
        QString error;
        // A stream has no size to check beforehand, so its over-limit message gives no byte count,
        // unlike a regular file's.
        EXPECT_EQ(InputFile::readDescriptor(pipeEnds[0], kLimit, &bytes, &error), c.ok) << c.what << ": " << error.toStdString();
        if (c.ok)
            EXPECT_EQ(bytes, c.written) << c.what;
        else
            EXPECT_TRUE(error.startsWith(c.reason)) << c.what << ": " << error.toStdString();
        ::close(pipeEnds[0]);
    }

    // An endless device is cut off one byte past the limit.
    const int zero = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(zero, 0);
    QString error;
    EXPECT_FALSE(InputFile::readDescriptor(zero, kLimit, nullptr, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("is larger than the limit"))) << error.toStdString();
    ::close(zero);

    // A regular file is measured first; a directory and a closed descriptor are failures.
    const int big = ::open(QFile::encodeName(dir + QStringLiteral("/big.txt")).constData(), O_RDONLY);
    ASSERT_GE(big, 0);
    EXPECT_FALSE(InputFile::readDescriptor(big, kLimit, nullptr, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("is 1001 bytes, more than the limit"))) << error.toStdString();
    ::close(big);
    const int folder = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    EXPECT_FALSE(InputFile::readDescriptor(folder, kLimit, nullptr, &error));
    // By descriptor, a directory gets the shorter message, without the ", not a regular file" that
    // the path form adds.
    EXPECT_EQ(error, QStringLiteral("is a directory"));
    ::close(folder);
    // folder was closed just above, so its descriptor number is no longer open and the reader
    // reports it as closed.
    EXPECT_FALSE(InputFile::readDescriptor(folder, kLimit, nullptr, &error)); // closed now
    EXPECT_EQ(error, QStringLiteral("is closed"));
}

TEST(InputFile, NamesSizesForMessages)
{
    // 16 × 1024 × 1024 reads as 16 MB and 64 × 1024 as 64 KB; 1000, being under one KB, stays in
    // bytes.
    EXPECT_EQ(InputFile::sizeText(16 * 1024 * 1024), QStringLiteral("16 MB"));
    EXPECT_EQ(InputFile::sizeText(64 * 1024), QStringLiteral("64 KB"));
    EXPECT_EQ(InputFile::sizeText(1000), QStringLiteral("1000 bytes"));
}
