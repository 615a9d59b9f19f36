// Every delivered sample report initializes from its "Quorvel Ini" without
// an error, and the stored setup it leaves is the one checked in beside this
// test (setups/<report>.ini): a change to initialization or to a sample that
// alters a stored setup fails here. QUORVEL_WRITE_SETUPS=1 rewrites the
// expected files instead, for a change that is meant.

#include "engine/initprocessing.h"
#include "engine/printsession.h"
#include "engine/enginefixture.h"
#include "engine/tcrwengine.h"
#include "platform/scriptedpromptservice.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString samples = QStringLiteral(QV_SAMPLES_DIR);
const QString expectedDir = QStringLiteral(QV_SETUPS_DIR);

using test::MemoryRecord;

class SampleInit : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        IniProcessing::install();
        PromptService::setInstance(&prompts);
    }
    void TearDown() override { PromptService::setInstance(nullptr); }
    ScriptedPromptService prompts;
};

} // namespace

TEST_P(SampleInit, InitializesWithoutErrorsToItsExpectedSetup)
{
    const QString report = samples + u"/reports/"_s + QLatin1String(GetParam());
    MemoryRecord record(report);
    const auto engine = TcrwEngine::forInitialisation(record);
    ASSERT_TRUE(engine->progressLog);
    const QString log = engine->progressLog->text();
    EXPECT_TRUE(engine->ok) << log.toStdString();
    EXPECT_TRUE(log.contains(u"\r\nFinished - no errors"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"Error: "_s)) << log.toStdString();
    EXPECT_TRUE(prompts.asked().isEmpty());

    const QString setup = record.configDoc().text();
    // Table locations are where this checkout keeps the samples.
    const QString portable = QString(setup).replace(QDir(samples).canonicalPath(), u"<samples>"_s);
    const QString expectedFile = expectedDir + u'/' + QFileInfo(report).completeBaseName() + u".ini"_s;
    if (qEnvironmentVariableIsSet("QUORVEL_WRITE_SETUPS")) {
        ASSERT_TRUE(test::writeText(expectedFile, portable)) << expectedFile.toStdString();
        return;
    }
    QFile file(expectedFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << expectedFile.toStdString() << ": run with QUORVEL_WRITE_SETUPS=1";
    EXPECT_EQ(portable, QString::fromUtf8(file.readAll())) << "the stored setup of " << GetParam() << " changed";

    // The stored setup reads back without an error.
    MemoryRecord stored(report, setup);
    const auto verified = TcrwEngine::forVerification(stored);
    EXPECT_TRUE(verified->ok) << verified->status.toStdString();
    EXPECT_EQ(verified->TotalSections, engine->TotalSections);
    EXPECT_EQ(verified->ActiveGroups, engine->ActiveGroups);
    EXPECT_EQ(verified->DetailSortFields, engine->DetailSortFields);
    EXPECT_EQ(verified->HeaderInfo, engine->HeaderInfo);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleInit,
                         ::testing::Values("customer-list.rpt", "order-detail.rpt", "product-summary.rpt",
                                           "sales-by-region.rpt"),
                         [](const auto &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
