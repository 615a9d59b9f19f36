// The help file delivered beside the program.
#include "platform/helpfile.h"
#include "platform/helpsystem.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

TEST(DeliveredHelp, ReadsCleanlyAndHasATopicForEveryHelpContextOfTheMainWindow)
{
    const qv::HelpFile help = qv::HelpFile::load(qv::HelpSystem::helpFileFor(qv::test::program(QStringLiteral("quorvel"))));
    EXPECT_TRUE(help.errors().isEmpty()) << help.errors().join(QLatin1Char('\n')).toStdString();
    for (int context : {10000, 10020, 10040, 10060, 10065, 10070, 10120, 10200, 10220, 30780, 32140, 50200, 80400, 80800, 81200, 81220, 81600})
        EXPECT_TRUE(help.hasTopic(context)) << context;
    EXPECT_FALSE(help.keywords().isEmpty());
}
