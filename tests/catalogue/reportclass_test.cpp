// The report record: judging a row against its report file, forced
// initialization with the old setup's question, verification, and writing
// the setup back, including store failures half way.

#include "cataloguefixture.h"

#include "catalogue/filetime.h"
#include "catalogue/reportclass.h"
#include "engine/enginefixture.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Statuses are compared as whole strings, so these must match the record's texts character for
// character.
const QString notCurrent = u"Flagged as 'not current'\n\nInitialize"_s;
const QString outOfDate = u"Record out of date (report has changed?)\n\nInitialize"_s;
const QString missingOrBad = u"Cofiguration data missing or bad\n\nInitialize"_s;

// With an empty path the middle line stays empty, as the "no file named" case expects.
QString notFound(const QString &path)
{
    return u"The report file:\n"_s + path + u"\nCould not be found/opened"_s;
}

// --- The packed file time

TEST(PackedFileTime, PacksAndUnpacksInTwoSecondSteps)
{
    // The packed form keeps years since 1980 from bit 25, the month from bit 21, the day from bit
    // 16, the hour from bit 11, the minute from bit 5 and half the seconds in the lowest bits, so
    // 2026-03-04 10:20:30 gives 46, 3, 4, 10, 20 and 15. 1980-01-01 is month 1 and day 1, that is
    // 0x00200000 plus 0x00010000. Times before 1980, times after 2107 (127 fills the year field)
    // and invalid times pack to 0, and 0 unpacks to no time.
    struct Case
    {
        QDateTime time;
        quint32 packed;
        QDateTime back;
    } cases[] = {
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)), 0x00210000u, QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0))},
        {QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)), (46u << 25) | (3u << 21) | (4u << 16) | (10u << 11) | (20u << 5) | 15u,
         QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30))},
        // odd seconds and milliseconds round down to the step
        {QDateTime(QDate(2026, 3, 4), QTime(10, 20, 31, 999)), (46u << 25) | (3u << 21) | (4u << 16) | (10u << 11) | (20u << 5) | 15u,
         QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30))},
        {QDateTime(QDate(2107, 12, 31), QTime(23, 59, 59)), (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u,
         QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58))},
        // what the packed form cannot hold
        {QDateTime(QDate(1979, 12, 31), QTime(23, 59, 59)), 0u, QDateTime()},
        {QDateTime(QDate(2108, 1, 1), QTime(0, 0, 0)), 0u, QDateTime()},
        {QDateTime(), 0u, QDateTime()},
    };
    // Each case checks both directions; the 59-second case unpacks to 58 because 59 seconds packs
    // as 29 steps.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(packFileTime(c.time), c.packed);
        EXPECT_EQ(unpackFileTime(c.packed), c.back);
    }
}

TEST(PackedFileTime, UnpackingFieldsThatMakeNoTimeGivesNone)
{
    // Each value has a field out of range, so no date or time can be built from it; 0 itself has
    // month 0 and day 0.
    const quint32 cases[] = {
        0u,
        (46u << 25) | (0u << 21) | (4u << 16),              // month 0
        (46u << 25) | (13u << 21) | (4u << 16),             // month 13
        (46u << 25) | (2u << 21) | (30u << 16),             // 30 February
        (46u << 25) | (3u << 21) | (4u << 16) | (24u << 11), // hour 24
        (46u << 25) | (3u << 21) | (4u << 16) | (60u << 5),  // minute 60
        (46u << 25) | (3u << 21) | (4u << 16) | 30u,         // 60 seconds
    };
    for (const quint32 packed : cases)
        EXPECT_FALSE(unpackFileTime(packed).isValid()) << std::hex << packed;
}

// 8:09:11 packs as 5 second-steps and so unpacks as 8:09:10. A file from 1975, a missing path, a
// folder and an empty name all give 0.
TEST(PackedFileTime, OfAFileOnlyForARegularFileWithATimeThatFits)
{
    const QString dir = scratchDir();
    const QString file = dir + u"/stamped.rpt"_s;
    ASSERT_TRUE(writeText(file, u"x"_s));
    const QDateTime modified(QDate(2030, 6, 7), QTime(8, 9, 11));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(packedFileTime(file), packFileTime(modified));
    EXPECT_EQ(unpackFileTime(packedFileTime(file)), QDateTime(QDate(2030, 6, 7), QTime(8, 9, 10)));

    const QString old = dir + u"/old.rpt"_s;
    ASSERT_TRUE(writeText(old, u"x"_s));
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(1975, 1, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(packedFileTime(old), 0u);
    EXPECT_EQ(packedFileTime(dir + u"/missing.rpt"_s), 0u);
    EXPECT_EQ(packedFileTime(dir), 0u);
    EXPECT_EQ(packedFileTime(QString()), 0u);
}

// --- Well-formed configurations

TEST(ReportConfiguration, WellFormedOnlyWithTheExactMarkerAndMore)
{
    // Only text that starts at its first character with "rCfg00" in exactly this case, and has at
    // least one more character after it, counts as well-formed.
    const struct
    {
        QString text;
        bool wellFormed;
    } cases[] = {
        {QString(), false},          {u"rCfg00"_s, false},        {u"rCfg0"_s, false},
        {u"rcfg00[Report]"_s, false}, {u"RCFG00[Report]"_s, false}, {u" rCfg00[Report]"_s, false},
        {u"[Report]"_s, false},      {u"rCfg00x"_s, true},        {u"rCfg00[Report]\r\nA=1"_s, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TReportClass::isWellFormed(c.text), c.wellFormed) << c.text.toStdString();
}

// --- Judging a row

class ReportRecordTest : public CatalogueFixture
{
};

TEST_F(ReportRecordTest, VerifyOnlyJudgesTheRowAgainstItsFile)
{
    const QString file = reportFile(u"judged.rpt"_s);
    // The row's setup is the marker followed by the text that a real initialisation of the same
    // file stores.
    const QString setup = u"rCfg00"_s + initialisedSetup(file);
    const QDateTime stamp = defaultFileTime();
    // Two seconds later falls in the next packed step, while 1500 ms later (10:20:31.5) still
    // packs as 15 steps, the same as the file.
    const QDateTime otherStamp = stamp.addSecs(2);
    const QString dir = scratchDir() + u"/a folder.rpt"_s;
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString fifo = scratchDir() + u"/fifo.rpt"_s;
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0); // nobody writes: opening it would block
    const QString missing = scratchDir() + u"/missing.rpt"_s;

    // configText holds the setup without its six-character marker; the missing-file and bad-marker
    // cases give it empty even when a setup is stored.
    const struct Case
    {
        const char *name;
        Row row;
        bool ok;
        QString status;
        QString configText;
    } cases[] = {
        {"current", {.file = file, .current = true, .configuration = setup, .stamp = stamp}, true, u"Done"_s,
         setup.mid(6)},
        {"the stamp within the same two seconds", {.file = file, .current = true, .configuration = setup,
         .stamp = stamp.addMSecs(1500)}, true, u"Done"_s, setup.mid(6)},
        {"flagged not current", {.file = file, .current = false, .configuration = setup, .stamp = stamp}, false,
         notCurrent, setup.mid(6)},
        {"not current and no configuration", {.file = file, .current = false, .stamp = stamp}, false, notCurrent,
         QString()},
        {"file saved again", {.file = file, .current = true, .configuration = setup, .stamp = otherStamp}, false,
         outOfDate, setup.mid(6)},
        {"no stamp", {.file = file, .current = true, .configuration = setup}, false, outOfDate, setup.mid(6)},
        {"the marker alone", {.file = file, .current = true, .configuration = u"rCfg00"_s, .stamp = stamp}, false,
         missingOrBad, QString()},
        {"empty configuration", {.file = file, .current = true, .stamp = stamp}, false, missingOrBad, QString()},
        {"unmarked configuration", {.file = file, .current = true, .configuration = setup.mid(6), .stamp = stamp},
         false, missingOrBad, QString()},
        {"marker in another case", {.file = file, .current = true, .configuration = u"RCFG00"_s + setup.mid(6),
         .stamp = stamp}, false, missingOrBad, QString()},
        {"missing file", {.file = missing, .current = true, .configuration = setup, .stamp = stamp}, false,
         notFound(missing), QString()},
        {"a folder", {.file = dir, .current = true, .configuration = setup, .stamp = stamp}, false, notFound(dir),
         QString()},
        {"a FIFO", {.file = fifo, .current = true, .configuration = setup, .stamp = stamp}, false, notFound(fifo),
         QString()},
        {"a device", {.file = u"/dev/null"_s, .current = true, .configuration = setup, .stamp = stamp}, false,
         notFound(u"/dev/null"_s), QString()},
        {"no file named", {.file = QString(), .current = true, .configuration = setup, .stamp = stamp}, false,
         notFound(QString()), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds its own row and moves there, so rows from earlier cases stay in the table
        // but are not judged again.
        at(addReport(c.row));
        TReportClass record(*reports, TReportClass::Mode::VerifyOnly, &processing);
        EXPECT_EQ(record.ok, c.ok);
        EXPECT_EQ(record.status(), c.status);
        EXPECT_EQ(record.configText(), c.configText);
        EXPECT_EQ(record.description(), u"Report"_s);
        EXPECT_EQ(record.reportFile(), c.row.file);
        EXPECT_EQ(bool(record.engine), c.ok) << "an engine is made only to verify a current row";
    }
    // Judging alone never puts a question to the user.
    EXPECT_TRUE(prompts.asked().isEmpty());
}

TEST_F(ReportRecordTest, AFileWhoseTimeCannotBePackedIsNeverCurrent)
{
    // 1979 is before the packed form's first year, so the file's time packs to 0 and no stored
    // stamp can match it, not even one equal to the real time.
    const QDateTime old(QDate(1979, 6, 1), QTime(12, 0));
    const QString file = reportFile(u"ancient.rpt"_s, old);
    const QString setup = u"rCfg00"_s + initialisedSetup(file);
    at(addReport({.file = file, .current = true, .configuration = setup, .stamp = old}));
    TReportClass record(*reports, TReportClass::Mode::VerifyOnly, &processing);
    EXPECT_FALSE(record.ok);
    EXPECT_EQ(record.status(), outOfDate);
}

TEST_F(ReportRecordTest, AWellFormedButDamagedSetupFailsVerificationWithTheEnginesStatus)
{
    const QString file = reportFile(u"damaged.rpt"_s);
    // The marker is right, so the row reaches the engine, which rejects the rest; the record then
    // takes the engine's own status.
    at(addReport({.file = file, .current = true, .configuration = u"rCfg00garbage\r\n[Report]\r\nTotalTables=x"_s,
                  .stamp = defaultFileTime()}));
    TReportClass record(*reports, TReportClass::Mode::VerifyOnly, &processing);
    EXPECT_FALSE(record.ok);
    ASSERT_TRUE(record.engine);
    EXPECT_FALSE(record.status().isEmpty());
    EXPECT_EQ(record.status(), record.engine->status);
    EXPECT_NE(record.status(), u"Done"_s);
}

// --- Forced initialization

struct StoredRow
{
    QString configuration;
    bool current = false;
    QDateTime stamp;
};

// Locating moves the shared report cursor, so later code that needs the cursor on a given row
// calls at() again.
StoredRow stored(TableCursor &reports, int number)
{
    EXPECT_TRUE(reports.locate(u"Validation #"_s, number));
    return {reports.memo(u"Configuration"_s), reports[u"Current"_s].asBoolean(),
            reports[u"File Time Stamp"_s].asDateTime()};
}

TEST_F(ReportRecordTest, ForcedInitializationWritesTheSetupCurrentAndStamped)
{
    // The file is modified at 10:20:31, and the stamp is expected at 10:20:30 because the stamp
    // keeps only the two-second step.
    const QString file = reportFile(u"fresh.rpt"_s, QDateTime(QDate(2026, 3, 4), QTime(10, 20, 31)));
    // The row has no setup, is not current and has no stamp; forcing the initialisation needs none
    // of them.
    const int number = addReport({.file = file});
    at(number);
    TReportClass record(*reports, TReportClass::Mode::ForceInitialise, &processing);
    EXPECT_TRUE(record.ok) << record.status().toStdString();
    EXPECT_EQ(record.status(), u"Successfully initialised"_s);
    ASSERT_TRUE(record.engine);
    ASSERT_TRUE(record.engine->progressLog);
    EXPECT_TRUE(record.engine->progressLog->text().contains(u"Finished - no errors"_s));

    const StoredRow row = stored(*reports, number);
    EXPECT_EQ(row.configuration, u"rCfg00"_s + record.configDoc().text());
    // The stored setup equals what a separate initialisation of the same file gives.
    EXPECT_EQ(row.configuration, u"rCfg00"_s + initialisedSetup(file));
    EXPECT_TRUE(row.current);
    EXPECT_EQ(row.stamp, QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)));

    // and the row now verifies
    at(number);
    TReportClass again(*reports, TReportClass::Mode::VerifyOnly, &processing);
    EXPECT_TRUE(again.ok) << again.status().toStdString();
    EXPECT_EQ(again.status(), u"Done"_s);
}

TEST_F(ReportRecordTest, ForcedInitializationOfAMissingFileSaysSoAndWritesNothing)
{
    const QString missing = scratchDir() + u"/gone.rpt"_s;
    // The row is current and has a setup, yet forcing still stops at the missing file before any
    // engine exists or anything is written.
    const int number = addReport({.file = missing, .current = true, .configuration = u"rCfg00[Report]"_s});
    at(number);
    TReportClass record(*reports, TReportClass::Mode::ForceInitialise, &processing);
    EXPECT_FALSE(record.ok);
    EXPECT_EQ(record.status(), notFound(missing));
    EXPECT_FALSE(record.engine);
    EXPECT_EQ(stored(*reports, number).configuration, u"rCfg00[Report]"_s);
}

TEST_F(ReportRecordTest, AFailedInitializationLeavesTheRowWithoutConfiguration)
{
    // A report without an initialization formula, and the user declines the default setup.
    const QString file = salesReportWithIni(u"noini.rpt"_s, QString());
    const int number = addReport({.file = file, .current = true, .configuration = u"rCfg00[Report]\r\nA=1"_s,
                                  .stamp = defaultFileTime()});
    // The scripted No answers the question about falling back to a default setup, so the
    // initialisation fails.
    prompts.addAnswer(PromptAnswer::No, u"Continue using default setup?"_s);
    at(number);
    TReportClass record(*reports, TReportClass::Mode::ForceInitialise, &processing);
    EXPECT_FALSE(record.ok);
    EXPECT_EQ(record.status(), u"'{@Quorvel Ini}' initialization formula not found"_s);
    const StoredRow row = stored(*reports, number);
    // Configuration is emptied, while the current flag and the stamp keep their old values.
    EXPECT_TRUE(row.configuration.isEmpty());
    EXPECT_TRUE(row.current);
    EXPECT_EQ(row.stamp, defaultFileTime());
}

TEST_F(ReportRecordTest, InitializingLaterWritesTheRecordsRowWhereverTheCursorIs)
{
    const QString file = reportFile(u"later.rpt"_s);
    const int number = addReport({.file = file});
    // A second row with its own setup, where the cursor will stand while the first record writes.
    const int other = addReport({.file = file, .configuration = u"rCfg00[Other]"_s});
    at(number);
    TReportClass record(*reports, TReportClass::Mode::VerifyOnly, &processing);
    EXPECT_EQ(record.status(), notCurrent);
    at(other);
    // The record writes to the row it was built on, not to the row under the cursor, which keeps
    // its setup.
    EXPECT_TRUE(record.initialise(record.fileTime()));
    const StoredRow row = stored(*reports, number);
    EXPECT_TRUE(TReportClass::isWellFormed(row.configuration));
    EXPECT_TRUE(row.current);
    // The stamp comes from fileTime(), the file's packed time, which here is the default time.
    EXPECT_EQ(row.stamp, defaultFileTime());
    EXPECT_EQ(stored(*reports, other).configuration, u"rCfg00[Other]"_s);
}

TEST_F(ReportRecordTest, InitializingARowDeletedElsewhereWritesNoOtherRow)
{
    const QString file = reportFile(u"deleted.rpt"_s);
    const struct
    {
        const char *name;
        bool cursorMoved;
    } cases[] = {{"cursor still on the row", false}, {"cursor moved to another row", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int number = addReport({.file = file});
        const int other = addReport({.file = file, .configuration = u"rCfg00[Other]"_s});
        at(number);
        TReportClass record(*reports, TReportClass::Mode::VerifyOnly, &processing);
        EXPECT_EQ(record.status(), notCurrent);
        {
            // The row is deleted through a second session, and the block ends that cursor and
            // session before the record tries to write.
            auto otherSession = openOtherSession();
            TableCursor cursor(*otherSession, InternalTables::report());
            cursor.open();
            ASSERT_TRUE(cursor.locate(u"Validation #"_s, number));
            cursor.remove();
        }
        // The count is taken after the deletion, so a write that inserted a new row in place of
        // the deleted one would change it.
        const int rowsBefore = reports->recordCount();
        if (c.cursorMoved)
            at(other);
        EXPECT_FALSE(record.initialise(record.fileTime()));
        EXPECT_EQ(record.status(), u"Error updating report values"_s);
        // The cursor is left browsing rather than in a half-done edit, whichever row it stood on.
        EXPECT_EQ(reports->state(), TableCursor::State::Browse);
        EXPECT_EQ(reports->recordCount(), rowsBefore);
        EXPECT_FALSE(reports->locate(u"Validation #"_s, number));
        const StoredRow untouched = stored(*reports, other);
        EXPECT_EQ(untouched.configuration, u"rCfg00[Other]"_s);
        EXPECT_FALSE(untouched.current);
    }
}

TEST_F(ReportRecordTest, TheOldSetupQuestionKeepsDropsOrAbandons)
{
    const QString file = reportFile(u"old.rpt"_s);
    // Two sections whose names end in "Defaults" and one, Headers, that is never carried over; the
    // 2001 stamp below differs from the file's time.
    const QString oldConfig = u"rCfg00[Report]\r\nSelectReportDates=0\r\n\r\n[Run Options Defaults]\r\nKept=old\r\n\r\n"
                              "[My Defaults]\r\nAlso=old\r\n\r\n[Headers]\r\nNotCarried=old"_s;
    // Yes keeps the Defaults sections and No initialises without them, while Cancel gives up with
    // an empty status and leaves the row as it was.
    const struct Case
    {
        PromptAnswer answer;
        bool ok;
        QString status;
        bool rowUnchanged;
        bool kept;
    } cases[] = {
        {PromptAnswer::Yes, true, u"Successfully initialised"_s, false, true},
        {PromptAnswer::No, true, u"Successfully initialised"_s, false, false},
        {PromptAnswer::Cancel, false, QString(), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.answer).toStdString());
        // The script is emptied for each case, so exactly one answer, and one recorded question,
        // belongs to it.
        prompts.clear();
        prompts.addAnswer(c.answer, u"Old Configuration Setup"_s);
        const int number = addReport({.file = file, .current = false, .configuration = oldConfig,
                                      .stamp = QDateTime(QDate(2001, 1, 1), QTime(0, 0))});
        at(number);
        TReportClass record(*reports, TReportClass::Mode::ForceInitialise, &processing);
        EXPECT_EQ(record.ok, c.ok);
        EXPECT_EQ(record.status(), c.status);
        ASSERT_EQ(prompts.asked().size(), 1);
        const StoredRow row = stored(*reports, number);
        if (c.rowUnchanged) {
            EXPECT_EQ(row.configuration, oldConfig);
            EXPECT_FALSE(row.current);
            EXPECT_EQ(row.stamp, QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
            EXPECT_FALSE(record.engine);
            continue;
        }
        // mid(6) drops the marker before the text is read as an ini document.
        const iniFile doc(row.configuration.mid(6));
        EXPECT_EQ(doc.getString(u"Run Options Defaults", u"Kept"_s, u"-"_s, 99), c.kept ? u"old"_s : u"-"_s);
        EXPECT_EQ(doc.getString(u"My Defaults", u"Also"_s, u"-"_s, 99), c.kept ? u"old"_s : u"-"_s);
        // Headers is never carried over, whatever the answer.
        EXPECT_EQ(doc.getString(u"Headers", u"NotCarried"_s, u"-"_s, 99), u"-"_s);
        EXPECT_TRUE(row.current);
        // A successful initialisation stamps the row with the file's time, replacing the 2001
        // stamp.
        EXPECT_EQ(row.stamp, defaultFileTime());
    }
}

TEST_F(ReportRecordTest, TheOldSetupQuestionIsAskedOnlyForASetupWithDefaultsSections)
{
    const QString file = reportFile(u"plain.rpt"_s);
    // None of these has a section named with "Defaults" in that case, so no question is asked; the
    // empty setup covers a row that has none at all.
    const QString cases[] = {
        u"rCfg00[Report]\r\nA=1\r\n\r\n[Headers]\r\nOld=x"_s,     // no "Defaults" section
        u"rCfg00[Report]\r\nA=1\r\n\r\n[Some defaults]\r\nOld=x"_s, // the name's case counts
        QString(),
    };
    for (const QString &config : cases) {
        SCOPED_TRACE(config.toStdString());
        prompts.clear();
        const int number = addReport({.file = file, .configuration = config});
        at(number);
        TReportClass record(*reports, TReportClass::Mode::ForceInitialise, &processing);
        EXPECT_TRUE(record.ok) << record.status().toStdString();
        EXPECT_TRUE(prompts.asked().isEmpty());
        const iniFile doc(stored(*reports, number).configuration.mid(6));
        // A section whose name differs only in case is dropped, not kept.
        EXPECT_EQ(doc.findSection(u"Some defaults"), nullptr) << "nothing is kept without asking";
        EXPECT_EQ(doc.getString(u"Headers", u"Old"_s, u"-"_s, 99), u"-"_s);
    }
}

TEST(OldConfigurationQuestion, IsAskedWithTheWindowsTextsAndMapsTheAnswers)
{
    const struct
    {
        PromptAnswer answer;
        OldConfigChoice choice;
    } cases[] = {
        {PromptAnswer::Yes, OldConfigChoice::Keep},
        {PromptAnswer::No, OldConfigChoice::Discard},
        {PromptAnswer::Cancel, OldConfigChoice::Abandon},
    };
    for (const auto &c : cases) {
        ScriptedPromptService prompts;
        prompts.addAnswer(c.answer);
        EXPECT_EQ(askKeepOldConfiguration(prompts), c.choice);
        ASSERT_EQ(prompts.asked().size(), 1);
        const PromptRequest &asked = prompts.asked().front();
        EXPECT_EQ(asked.caption, u"Old Configuration Setup"_s);
        EXPECT_EQ(asked.helpContext, 12400);
        EXPECT_EQ(asked.buttons, PromptButtons::YesNoCancel);
        EXPECT_EQ(asked.buttonLabels, QStringList({u"&Use"_s, u"&Discard"_s, u"Cancel"_s}));
        // Blank lines are dropped, so only the wording and order of the text lines are checked,
        // not their spacing.
        QStringList lines = asked.text.split(u'\n');
        lines.removeAll(QString());
        EXPECT_EQ(lines, QStringList({u"The report record has old configuration data"_s,
                                      u"You may use or discard the data"_s, u"Warning:"_s,
                                      u"The data may be incompatible"_s, u"if the report has been changed."_s,
                                      u"No errors"_s}));
    }
}

// --- Writing the row

TEST_F(ReportRecordTest, SaveWritesTheSetupToItsOwnRowAndRestoresTheFilter)
{
    const QString file = reportFile(u"saved.rpt"_s);
    const QString setup = u"rCfg00"_s + initialisedSetup(file);
    const int number = addReport({.group = u"Sales"_s, .file = file, .current = true, .configuration = setup,
                                  .stamp = defaultFileTime()});
    const int other = addReport({.group = u"Other"_s, .file = file, .configuration = u"rCfg00[Other]"_s});
    at(number);
    TReportClass record(*reports, TReportClass::Mode::VerifyOnly, &processing);
    ASSERT_TRUE(record.ok) << record.status().toStdString();

    // The cursor has moved on to a filter that hides the record's row.
    reports->setFilter(u"[Report Group] = 'Other'"_s);
    reports->setFiltered(true);
    ASSERT_TRUE(reports->findFirst());
    record.setConfig(u"[Report]\r\nSaved=1"_s);
    // After setConfig the engine works on the record's own document, the very object and not
    // another one.
    EXPECT_EQ(record.engine->setupDoc, &record.configDoc());

    // A file time of 0 leaves the stored stamp alone; 03:04:06 has even seconds, so it unpacks to
    // exactly the time that was packed.
    const struct
    {
        quint32 fileTime;
        QDateTime stamp;
    } cases[] = {
        {0, defaultFileTime()}, // no time: the stamp stays
        {packFileTime(QDateTime(QDate(2027, 1, 2), QTime(3, 4, 6))), QDateTime(QDate(2027, 1, 2), QTime(3, 4, 6))},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(record.save(true, c.fileTime));
        // The caller's filter is back in force after each save.
        EXPECT_TRUE(reports->isFiltered());
        EXPECT_EQ(reports->filter(), u"[Report Group] = 'Other'"_s);
        // Filtering is lifted only to read the rows, and it is turned back on for the next case.
        reports->setFiltered(false);
        const StoredRow row = stored(*reports, number);
        // The expected text goes through iniFile so it matches the document's own formatting of
        // what was set.
        EXPECT_EQ(row.configuration, u"rCfg00"_s + iniFile(u"[Report]\r\nSaved=1").text());
        EXPECT_TRUE(row.current);
        EXPECT_EQ(row.stamp, c.stamp);
        EXPECT_EQ(stored(*reports, other).configuration, u"rCfg00[Other]"_s);
        reports->setFiltered(true);
    }

    // Clearing writes an empty Configuration to the record's row, again with the filter on.
    EXPECT_TRUE(record.clearConfig(true));
    reports->setFiltered(false);
    EXPECT_TRUE(stored(*reports, number).configuration.isEmpty());
    EXPECT_TRUE(prompts.asked().isEmpty());
}

TEST_F(ReportRecordTest, SaveWithoutRepositioningStillWritesOnlyTheRecordsOwnRow)
{
    const QString file = reportFile(u"ownrow.rpt"_s);
    const QString setup = u"rCfg00"_s + initialisedSetup(file);
    const int number = addReport({.group = u"Sales"_s, .file = file, .current = true, .configuration = setup,
                                  .stamp = defaultFileTime()});
    const int other = addReport({.group = u"Sales"_s, .file = file, .configuration = u"rCfg00[Other]"_s});
    const int hidden = addReport({.group = u"Other"_s, .file = file, .configuration = u"rCfg00[Hidden]"_s});
    // The text that save(false) should store: the document's formatting of the new setup behind
    // the marker.
    const QString written = u"rCfg00"_s + iniFile(u"[Report]\r\nSaved=1").text();

    // Where the cursor stands when save() is called without repositioning,
    // and whether the record's row can then be written at all.
    const struct
    {
        const char *name;
        QString filter; // empty: unfiltered
        int cursorOn;   // 0: left on the record's row
        bool saved;
    } cases[] = {
        {"on its own row", {}, 0, true},
        {"moved to another row", {}, other, true},
        {"moved under a filter that keeps the row", u"[Report Group] = 'Sales'"_s, other, true},
        {"moved under a filter that hides the row", u"[Report Group] = 'Other'"_s, hidden, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        reports->setFiltered(false);
        at(number);
        {
            TReportClass record(*reports, TReportClass::Mode::VerifyOnly, &processing);
            ASSERT_TRUE(record.ok) << record.status().toStdString();
            if (!c.filter.isEmpty()) {
                reports->setFilter(c.filter);
                reports->setFiltered(true);
            }
            if (c.cursorOn != 0) {
                ASSERT_TRUE(reports->locate(u"Validation #"_s, c.cursorOn));
            }
            record.setConfig(u"[Report]\r\nSaved=1"_s);
            // Without repositioning, the save reaches the record's row unless the filter hides it;
            // in that case it fails and shows one message, as the checks below count.
            EXPECT_EQ(record.save(false), c.saved);
        }
        reports->setFiltered(false);
        EXPECT_EQ(stored(*reports, other).configuration, u"rCfg00[Other]"_s);
        EXPECT_EQ(stored(*reports, hidden).configuration, u"rCfg00[Hidden]"_s);
        EXPECT_EQ(stored(*reports, number).configuration, c.saved ? written : setup);
        EXPECT_EQ(prompts.asked().size(), c.saved ? 0 : 1);
        // Back to the row as it was for the next case.
        ASSERT_TRUE(reports->locate(u"Validation #"_s, number));
        reports->edit();
        (*reports)[u"Configuration"_s].setString(setup);
        reports->post();
    }
}

TEST_F(ReportRecordTest, SetConfigOfAnEmptyTextGivesTheEmptyDocument)
{
    const QString file = reportFile(u"empty.rpt"_s);
    at(addReport({.file = file}));
    TReportClass record(*reports, TReportClass::Mode::VerifyOnly, &processing);
    record.setConfig(u"[Report]\r\nA=1"_s);
    EXPECT_NE(record.configDoc().findSection(u"Report"), nullptr);
    // An empty text gives an empty document and replaces the sections set just before.
    record.setConfig(QString());
    EXPECT_EQ(record.configDoc().text(), QString());
    EXPECT_EQ(record.configDoc().sectionAt(1), nullptr);
}

TEST_F(ReportRecordTest, SavingARowThatIsGoneFailsWithTheMessageAndWritesNoOtherRow)
{
    const QString file = reportFile(u"gone.rpt"_s);
    const int number = addReport({.file = file});
    const int other = addReport({.file = file, .configuration = u"rCfg00[Other]"_s});
    at(number);
    TReportClass record(*reports, TReportClass::Mode::VerifyOnly, &processing);
    {
        auto otherSession = openOtherSession();
        TableCursor cursor(*otherSession, InternalTables::report());
        cursor.open();
        ASSERT_TRUE(cursor.locate(u"Validation #"_s, number));
        cursor.remove();
    }
    record.setConfig(u"[Report]\r\nA=1"_s);
    // The row is gone, so save(true) cannot write it; the failure is reported once through the
    // prompts with this text and caption.
    EXPECT_FALSE(record.save(true));
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().front().text, u"Can't save data"_s);
    EXPECT_EQ(prompts.asked().front().caption, u"Report Write Error"_s);
    EXPECT_EQ(stored(*reports, other).configuration, u"rCfg00[Other]"_s);
}

// Both rows hold the same setup, so only the record's own row may lose it.
TEST_F(ReportRecordTest, AStoreFailureHalfWayThroughSaveLeavesTheRowCleared)
{
    const QString file = reportFile(u"halfway.rpt"_s);
    const QString setup = u"rCfg00"_s + initialisedSetup(file);
    const int number = addReport({.file = file, .current = true, .configuration = setup, .stamp = defaultFileTime()});
    const int other = addReport({.file = file, .current = true, .configuration = setup, .stamp = defaultFileTime()});
    at(number);
    TReportClass record(*reports, TReportClass::Mode::VerifyOnly, &processing);
    ASSERT_TRUE(record.ok);
    reports->setFilter(u"[Report Group] = 'Sales'"_s);
    reports->setFiltered(true);

    // From here on, updates that set a non-empty Configuration abort in the store, while an update
    // that empties it still succeeds.
    failConfigurationWrites();
    // Save first posts an empty Configuration, which the trigger lets through, and then fails on
    // the new setup; the 2027 stamp is never stored.
    EXPECT_FALSE(record.save(true, packFileTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)))));
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().front().text, u"Can't save data"_s);
    EXPECT_EQ(prompts.asked().front().caption, u"Report Write Error"_s);
    // After the failure the cursor is browsing and keeps the filter it had.
    EXPECT_EQ(reports->state(), TableCursor::State::Browse);
    EXPECT_TRUE(reports->isFiltered());
    EXPECT_EQ(reports->filter(), u"[Report Group] = 'Sales'"_s);

    // The clearing was posted; the rest of the row is as it was.
    const StoredRow row = stored(*reports, number);
    EXPECT_TRUE(row.configuration.isEmpty());
    EXPECT_TRUE(row.current);
    EXPECT_EQ(row.stamp, defaultFileTime());
    const StoredRow untouched = stored(*reports, other);
    EXPECT_EQ(untouched.configuration, setup);
}

TEST_F(ReportRecordTest, AStoreFailureWhileInitializingGivesTheUpdateError)
{
    const QString file = reportFile(u"storefail.rpt"_s);
    // The setup has no Defaults section, so no question is asked before the write fails.
    const int number = addReport({.file = file, .configuration = u"rCfg00[Report]\r\nA=1"_s});
    failConfigurationWrites();
    at(number);
    TReportClass record(*reports, TReportClass::Mode::ForceInitialise, &processing);
    EXPECT_FALSE(record.ok);
    EXPECT_EQ(record.status(), u"Error updating report values"_s);
    EXPECT_EQ(reports->state(), TableCursor::State::Browse);
    const StoredRow row = stored(*reports, number);
    // The row is left with an empty Configuration and stays not current, because the write that
    // would have set both failed.
    EXPECT_TRUE(row.configuration.isEmpty());
    EXPECT_FALSE(row.current);
    EXPECT_TRUE(prompts.asked().isEmpty());
}

} // namespace
