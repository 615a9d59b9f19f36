/*
 * Builds the setting each catalogue test runs in: a store from the base fixture, the scripted
 * prompts installed as the global prompt service, a reopened print engine, and open cursors over
 * the report, group and link tables. Helpers then copy the sample report into the scratch folder
 * with a chosen modification time, give the setup text that initialising a file produces, insert
 * report rows and move the report cursor by "Validation #", and add a store trigger that rejects
 * Configuration updates.
 */
#include "cataloguefixture.h"

#include "engine/enginefixture.h"
#include "engine/printsession.h"
#include "engine/tcrwengine.h"
#include "platform/promptservice.h"
#include "store/sqldialect.h"
#include "support/testsupport.h"

#include <QFile>

namespace qv::test {

void CatalogueFixture::SetUp()
{
    StoreFixture::SetUp();
    PromptService::setInstance(&prompts);
    // Closing and then reopening gives each test a freshly opened engine, whatever an earlier test
    // left open.
    PrintSession::instance().PECloseEngine();
    PrintSession::instance().PEOpenEngine();
    reports = std::make_unique<TableCursor>(session, InternalTables::report());
    groups = std::make_unique<TableCursor>(session, InternalTables::reportGroup());
    links = std::make_unique<TableCursor>(session, InternalTables::groupLink());
    reports->open();
    groups->open();
    links->open();
}

void CatalogueFixture::TearDown()
{
    // prompts is a member that is destroyed with the fixture, so the global service must stop
    // pointing at it.
    PromptService::setInstance(nullptr);
}

QString CatalogueFixture::reportFile(const QString &name, const QDateTime &modified)
{
    const QString path = scratchDir() + QLatin1Char('/') + name;
    // QFile::copy does not overwrite an existing file, so a file left from an earlier run is
    // removed first.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QStringLiteral(QV_SAMPLES_DIR "/reports/customer-list.rpt"), path));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    // Setting the time needs the file open, hence the open just above.
    EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    return path;
}

QString CatalogueFixture::initialisedSetup(const QString &path)
{
    MemoryRecord record(path);
    const auto engine = TcrwEngine::forInitialisation(record, nullptr, &processing);
    EXPECT_TRUE(engine->ok) << engine->status.toStdString();
    return record.configDoc().text();
}

int CatalogueFixture::addReport(const Row &row)
{
    reports->insert();
    (*reports)[QStringLiteral("Description")].setString(row.description);
    (*reports)[QStringLiteral("Report Group")].setString(row.group);
    (*reports)[QStringLiteral("Report File")].setString(row.file);
    (*reports)[QStringLiteral("Disabled")].setBoolean(row.disabled);
    (*reports)[QStringLiteral("Current")].setBoolean(row.current);
    (*reports)[QStringLiteral("Configuration")].setString(row.configuration);
    if (row.stamp.isValid())
        (*reports)[QStringLiteral("File Time Stamp")].setDateTime(row.stamp);
    reports->post();
    // The number is not set above; it is read back from the row just posted.
    return (*reports)[QStringLiteral("Validation #")].asInteger();
}

void CatalogueFixture::at(int number)
{
    // A failed ASSERT_TRUE returns from at() only, so the test is marked failed but the caller
    // keeps running.
    ASSERT_TRUE(reports->locate(QStringLiteral("Validation #"), number));
}

// The trigger fires only before UPDATE, so the inserts in addReport still succeed, and an update
// that empties Configuration still goes through.
void CatalogueFixture::failConfigurationWrites()
{
    const QString table = SqlDialect::quoted(InternalTables::report().sqlName);
    const QString test = QStringLiteral("Test");
#if QV_STORE_BACKEND_PG
    session.execSql(QStringLiteral("CREATE FUNCTION qv_full_disk() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$ BEGIN IF NEW.\"Configuration\" <> '' THEN "
                                   "RAISE EXCEPTION 'could not extend file' USING ERRCODE = 'disk_full'; "
                                   "END IF; RETURN NEW; END $$"),
                    test);
    session.execSql(QStringLiteral("CREATE TRIGGER qv_full_disk BEFORE UPDATE ON %1 FOR EACH ROW "
                                   "EXECUTE FUNCTION qv_full_disk()")
                        .arg(table),
                    test);
#else
    session.execSql(QStringLiteral("CREATE TRIGGER qv_full_disk BEFORE UPDATE ON %1 "
                                   "WHEN NEW.\"Configuration\" <> '' BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                        .arg(table),
                    test);
#endif
}

} // namespace qv::test
