/*
 * Exercises Registry, a file-backed store of keys named by backslash paths, each holding named
 * integer or string values. Several Registry objects on one file stay in step: reads reflect what
 * other objects wrote, and writes merge with the file's current content. The tests cover
 * case-insensitive paths and names, awkward characters, damaged or unreadable files, failed
 * writes, whole-key value replacement, the exclusive lock kept in a .lock file and the owner-only
 * file mode.
 */
#include "platform/registry.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/stat.h>

using namespace qv;

namespace {

class RegistryTest : public ::testing::Test
{
protected:
    // path is declared before registry, so it is already set when registry is built from it; each
    // test gets its own scratch file.
    QString path = test::scratchDir() + QStringLiteral("/registry.txt");
    Registry registry{path};
    const QString main = QStringLiteral("\\Software\\Quorvel\\U7\\Main");
};

// Builds a 255-character string of every code from 1 to 255, leaving out zero, to check that
// control and high codes survive the file.
QString allCodes()
{
    QString text;
    for (int c = 1; c <= 255; ++c)
        text += QChar(c);
    return text;
}

} // namespace

TEST_F(RegistryTest, KeepsEachValueWithItsKindAcrossProcessesFiles)
{
    ASSERT_TRUE(registry.writeInteger(main, QStringLiteral("lhsDockPanel.Tag"), 5120));
    ASSERT_TRUE(registry.writeString(main, QStringLiteral("Caption"), QStringLiteral("Quorvel")));
    // INT32_MIN checks that the most negative 32-bit value survives being stored as text.
    ASSERT_TRUE(registry.writeInteger(main, QStringLiteral("Negative"), INT32_MIN));

    Registry reopened(path); // what another program run reads from the file
    EXPECT_EQ(reopened.readInteger(main, QStringLiteral("lhsDockPanel.Tag")), 5120);
    EXPECT_EQ(reopened.readInteger(main, QStringLiteral("Negative")), INT32_MIN);
    EXPECT_EQ(reopened.readString(main, QStringLiteral("Caption")), QStringLiteral("Quorvel"));
    // A value of the other kind counts as absent.
    EXPECT_EQ(reopened.readString(main, QStringLiteral("lhsDockPanel.Tag")), std::nullopt);
    EXPECT_EQ(reopened.readInteger(main, QStringLiteral("Caption")), std::nullopt);
    EXPECT_EQ(reopened.valueKind(main, QStringLiteral("Caption")), RegistryValueKind::String);
    EXPECT_EQ(reopened.valueKind(main, QStringLiteral("Missing")), RegistryValueKind::None);

    // Overwriting with the other kind changes the kind.
    ASSERT_TRUE(reopened.writeString(main, QStringLiteral("lhsDockPanel.Tag"), QStringLiteral("x")));
    // The first object reads the change made through the second, so its reads follow the file and
    // not what it saw earlier.
    EXPECT_EQ(registry.readInteger(main, QStringLiteral("lhsDockPanel.Tag")), std::nullopt);
    EXPECT_EQ(registry.readString(main, QStringLiteral("lhsDockPanel.Tag")), QStringLiteral("x"));
}

TEST_F(RegistryTest, AwkwardNamesAndValuesRoundTrip)
{
    const QString key = QStringLiteral("\\Software\\Quorvel\\Database Passwords");
    // Names and values with separators, the quote, bracket and percent characters the file format
    // uses, every low code, each kind of line ending, an empty name, an empty value and characters
    // beyond the basic plane.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("a/b\\c,d"), QStringLiteral("slashes")},
        {QStringLiteral("%41 \"quoted\" [x]"), QStringLiteral("%25 and \" and ]")},
        {QStringLiteral("every code"), allCodes()},
        {QStringLiteral("lines"), QStringLiteral("one\r\ntwo\nthree\r")},
        {QStringLiteral(""), QStringLiteral("the default value")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("unicode \u00e9\u4e2d"), QStringLiteral("\U0001F600 \u00ff")},
    };
    for (const auto &[name, value] : cases)
        ASSERT_TRUE(registry.writeString(key, name, value)) << name.toStdString();

    Registry reopened(path);
    for (const auto &[name, value] : cases)
        EXPECT_EQ(reopened.readString(key, name), value) << name.toStdString();
    EXPECT_FALSE(reopened.isDamaged());
    QStringList expected;
    for (const auto &c : cases)
        expected << c.first;
    EXPECT_EQ(reopened.valueNames(key), expected); // in the order they were first written
}

TEST_F(RegistryTest, KeyPathsIgnoreCaseAndExtraSeparators)
{
    ASSERT_TRUE(registry.writeInteger(QStringLiteral("\\Software\\Quorvel\\U7\\User Preferences"),
                                      QStringLiteral("ShowCaption"), 1));
    // Lookup ignores case, a missing leading separator and an extra trailing one, so this names
    // the same key and value.
    EXPECT_EQ(registry.readInteger(QStringLiteral("software\\QUORVEL\\u7\\user preferences\\"),
                                   QStringLiteral("showcaption")),
              1);
    ASSERT_TRUE(registry.writeInteger(QStringLiteral("\\SOFTWARE\\Quorvel\\U7\\User Preferences"),
                                      QStringLiteral("SHOWCAPTION"), 0));
    // One key and one value, keeping the case they were created with.
    EXPECT_EQ(registry.subKeyNames(QStringLiteral("\\Software\\Quorvel\\U7")),
              QStringList{QStringLiteral("User Preferences")});
    // The second write matched the existing key and value despite the changed case, so nothing new
    // was added and the first spelling stays.
    EXPECT_EQ(registry.valueNames(QStringLiteral("\\Software\\Quorvel\\U7\\User Preferences")),
              QStringList{QStringLiteral("ShowCaption")});
}

TEST_F(RegistryTest, OpenKeyCreatesOnlyWhenAsked)
{
    const QString key = QStringLiteral("\\Software\\Quorvel\\Report Constants");
    EXPECT_FALSE(registry.openKey(key, false));
    EXPECT_FALSE(registry.keyExists(key));
    EXPECT_TRUE(registry.openKey(key, true));
    EXPECT_TRUE(registry.keyExists(key));
    // An empty key survives in the file.
    EXPECT_TRUE(Registry(path).keyExists(key));
    EXPECT_TRUE(registry.valueNames(key).isEmpty());
}

TEST_F(RegistryTest, EnumeratesAndDeletesKeysWithEverythingBelow)
{
    registry.writeInteger(QStringLiteral("\\Software\\Quorvel\\U7\\Main"), QStringLiteral("Left"), 1);
    registry.writeInteger(QStringLiteral("\\Software\\Quorvel\\U7\\Main\\Deeper"), QStringLiteral("X"), 1);
    registry.writeInteger(QStringLiteral("\\Software\\Quorvel\\U12"), QStringLiteral("Y"), 2);
    registry.writeString(QStringLiteral("\\Software\\Quorvel\\Report Constants"), QStringLiteral("Q1"), "x");
    // Subkeys come back sorted as text, not in creation order, so U12 precedes U7.
    EXPECT_EQ(registry.subKeyNames(QStringLiteral("\\Software\\Quorvel")),
              (QStringList{QStringLiteral("Report Constants"), QStringLiteral("U12"), QStringLiteral("U7")}));

    // Deleting is case-insensitive and removes every key below, and a second delete of the same
    // key reports false.
    EXPECT_TRUE(registry.deleteKey(QStringLiteral("\\software\\quorvel\\u7")));
    EXPECT_FALSE(registry.keyExists(QStringLiteral("\\Software\\Quorvel\\U7\\Main\\Deeper")));
    EXPECT_FALSE(registry.deleteKey(QStringLiteral("\\Software\\Quorvel\\U7"))); // already gone
    EXPECT_EQ(Registry(path).subKeyNames(QStringLiteral("\\Software\\Quorvel")),
              (QStringList{QStringLiteral("Report Constants"), QStringLiteral("U12")}));

    // Value names match without regard to case; removing the last value leaves the key in place,
    // unlike replaceValues with an empty list.
    EXPECT_TRUE(registry.deleteValue(QStringLiteral("\\Software\\Quorvel\\U12"), QStringLiteral("y")));
    EXPECT_FALSE(registry.deleteValue(QStringLiteral("\\Software\\Quorvel\\U12"), QStringLiteral("y")));
    EXPECT_TRUE(registry.keyExists(QStringLiteral("\\Software\\Quorvel\\U12")));
}

TEST_F(RegistryTest, SeesWhatAnotherWriterChanged)
{
    Registry other(path);
    registry.writeInteger(main, QStringLiteral("A"), 1);
    other.writeInteger(main, QStringLiteral("B"), 2); // merges with A, does not overwrite it
    EXPECT_EQ(registry.readInteger(main, QStringLiteral("B")), 2);
    registry.writeInteger(main, QStringLiteral("C"), 3);
    EXPECT_EQ(other.valueNames(main), (QStringList{"A", "B", "C"}));
    other.deleteKey(main);
    EXPECT_FALSE(registry.keyExists(main));
}

TEST_F(RegistryTest, DamagedFileReadsAsAbsentAndIsKeptBeforeOverwriting)
{
    // The file format shows here: a [key path] header, then lines of "name"=int:number or
    // "name"=str:"text" with % escapes. Bad lines are skipped one by one, and a second header for
    // the same key adds to it. Orphan falls under a broken header, so it is not in Main.
    const QString damaged = QStringLiteral(
        "[\\Software\\Quorvel\\U7\\Main]\n"
        "\"Left\"=int:10\n"
        "\"Top\"=int:99999999999\n"      // out of range
        "\"Broken=str:\"x\"\n"           // no closing quote on the name
        "garbage line\n"
        "\"Width\"=str:\"bad %zz escape\"\n"
        "[\\Software\\Quorvel\\U7\\Other\n" // header without its bracket
        "\"Orphan\"=int:1\n"
        "\x01\x02\xff binary\n"
        "[\\Software\\Quorvel\\U7\\Main]\n"
        "\"Height\"=int:20\n");
    ASSERT_TRUE(test::writeText(path, damaged));
    Registry reader(path);
    EXPECT_EQ(reader.readInteger(main, QStringLiteral("Left")), 10);
    EXPECT_EQ(reader.readInteger(main, QStringLiteral("Height")), 20);
    EXPECT_EQ(reader.valueNames(main), (QStringList{"Left", "Height"}));
    EXPECT_TRUE(reader.isDamaged());

    // The first write to a damaged file saves its exact content beside it as .damaged, then writes
    // a clean file with only what was readable plus the new value.
    ASSERT_TRUE(reader.writeInteger(main, QStringLiteral("Width"), 5));
    EXPECT_EQ(test::readText(path + QStringLiteral(".damaged")), damaged);
    Registry after(path);
    EXPECT_FALSE(after.isDamaged());
    EXPECT_EQ(after.valueNames(main), (QStringList{"Left", "Height", "Width"}));
}

TEST_F(RegistryTest, UnreadableOrMissingFileMeansNoValues)
{
    EXPECT_FALSE(registry.keyExists(QStringLiteral("\\Software")));
    EXPECT_TRUE(registry.subKeyNames(QStringLiteral("\\")).isEmpty());

    // A folder where the file should be cannot be read, even with every right.
    const QString folder = test::scratchDir() + QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A directory at the file's path reads as empty and damaged, and writing to it fails.
    Registry reader(folder);
    EXPECT_FALSE(reader.keyExists(QStringLiteral("\\Software")));
    EXPECT_TRUE(reader.isDamaged());
    EXPECT_FALSE(reader.writeInteger(main, QStringLiteral("Left"), 1));
}

TEST_F(RegistryTest, WriteToAnUnwritablePlaceFailsButKeepsTheValueForThisRun)
{
    Registry nowhere(QStringLiteral("/proc/no-such-place/registry.txt"));
    EXPECT_FALSE(nowhere.writeInteger(main, QStringLiteral("Left"), 3));
    EXPECT_FALSE(nowhere.errorString().isEmpty());
    // The failed write still updated this object's own copy, so the value reads back within the
    // run.
    EXPECT_EQ(nowhere.readInteger(main, QStringLiteral("Left")), 3);
}

TEST_F(RegistryTest, ReplacingAKeysValuesIsOneWriteThatKeepsSubkeys)
{
    const QString key = QStringLiteral("\\Software\\Quorvel\\Database Passwords");
    registry.writeString(key, QStringLiteral("00,Old"), QStringLiteral("x"));
    registry.writeInteger(key + QStringLiteral("\\Sub"), QStringLiteral("Kept"), 1);

    // Each case gives the new values, the names expected afterwards and whether the key should
    // still exist; the subkey must survive every case.
    struct Case { QList<Registry::NamedValue> values; QStringList names; bool keyAfter; };
    // A NamedValue lists name, kind, text and number. The first case keeps the order given, not
    // sorted, and drops 00,Old. In the second, x and X collapse into one value spelled X.
    const Case cases[] = {
        {{{"01,B", RegistryValueKind::String, "b", 0}, {"00,A", RegistryValueKind::Integer, {}, 7}}, {"01,B", "00,A"}, true},
        {{{"x", RegistryValueKind::String, "1", 0}, {"X", RegistryValueKind::String, "2", 0}}, {"X"}, true}, // one value whatever the case
        {{}, {}, true}, // the subkey keeps the key
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(registry.replaceValues(key, c.values));
        Registry reader(path);
        EXPECT_EQ(reader.valueNames(key), c.names);
        EXPECT_EQ(reader.keyExists(key), c.keyAfter);
        EXPECT_EQ(reader.readInteger(key + QStringLiteral("\\Sub"), QStringLiteral("Kept")), 1);
    }
    Registry reader(path);
    EXPECT_EQ(reader.readInteger(key, QStringLiteral("00,A")), std::nullopt);

    // Without subkeys no values means no key; with no key there is nothing to do.
    ASSERT_TRUE(registry.deleteKey(key + QStringLiteral("\\Sub")));
    registry.writeString(key, QStringLiteral("00,Old"), QStringLiteral("x"));
    // With the subkey gone, an empty replacement removes the key; repeating it on the absent key
    // still succeeds, while the root path is refused.
    EXPECT_TRUE(registry.replaceValues(key, {}));
    EXPECT_FALSE(Registry(path).keyExists(key));
    EXPECT_TRUE(registry.replaceValues(key, {}));
    EXPECT_FALSE(registry.replaceValues(QStringLiteral("\\"), {}));
}

TEST_F(RegistryTest, ExclusiveUseHoldsTheLockAcrossWritesAndNests)
{
    const QString lockFile = path + QStringLiteral(".lock");
    // Opens the lock file afresh and tries a non-blocking exclusive flock; failure means the
    // registry holds it, and closing the descriptor drops any lock this probe took.
    const auto lockedElsewhere = [&] {
        // flock locks of another open file description conflict as another process's would.
        const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return locked;
    };
    {
        Registry::ExclusiveUse outer(registry);
        ASSERT_TRUE(outer.isHeld());
        {
            // A nested ExclusiveUse on the same object reports held instead of waiting on the
            // outer one's lock.
            Registry::ExclusiveUse inner(registry);
            EXPECT_TRUE(inner.isHeld());
            EXPECT_TRUE(registry.writeInteger(main, QStringLiteral("Left"), 1)); // does not wait for itself
        }
        EXPECT_TRUE(lockedElsewhere()); // still held after the inner use and the write
    }
    EXPECT_FALSE(lockedElsewhere());
    EXPECT_EQ(Registry(path).readInteger(main, QStringLiteral("Left")), 1);
}

TEST_F(RegistryTest, FileIsReadableOnlyByItsOwnerWhateverTheUmask)
{
    // A file left readable by everyone (an older release) is narrowed at the next write too.
    for (const bool existedWide : {false, true}) {
        SCOPED_TRACE(existedWide ? "existing wide file" : "new file");
        QFile::remove(path);
        if (existedWide) {
            ASSERT_TRUE(registry.writeInteger(main, QStringLiteral("First"), 1));
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                        | QFileDevice::ReadOther));
        }
        // With umask 0 nothing is masked off, so the 0600 checked below has to be set by the
        // registry; the old mask is restored before any assertion can return early.
        const mode_t old = ::umask(0);
        const bool written = registry.writeString(main, QStringLiteral("Caption"), QStringLiteral("Quorvel"));
        ::umask(old);
        ASSERT_TRUE(written);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}
