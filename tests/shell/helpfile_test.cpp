// The help file delivered beside the program.
#include "platform/helpfile.h"
#include "platform/helpsystem.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

TEST(DeliveredHelp, ReadsCleanlyAndHasATopicForEveryHelpContextOfTheMainWindow)
{
    // helpFileFor finds the help file from the built program's path. load collects any parse
    // problems in errors(), which are printed whole on failure.
    const qv::HelpFile help = qv::HelpFile::load(qv::HelpSystem::helpFileFor(qv::test::program(QStringLiteral("quorvel"))));
    EXPECT_TRUE(help.errors().isEmpty()) << help.errors().join(QLatin1Char('\n')).toStdString();
    // Each listed context number must have a topic, and the file must also yield keywords.
    for (int context : {10000, 10020, 10040, 10060, 10065, 10070, 10120, 10200, 10220, 30780, 32140, 50200, 80400, 80800, 81200, 81220, 81600})
        EXPECT_TRUE(help.hasTopic(context)) << context;
    EXPECT_FALSE(help.keywords().isEmpty());
}

TEST(DeliveredHelp, HoldsNoCommentLinesAndNoTopicShowsOne)
{
    const QString path = qv::HelpSystem::helpFileFor(qv::test::program(QStringLiteral("quorvel")));
    const QString text = qv::test::readText(path);
    ASSERT_FALSE(text.isEmpty()) << path.toStdString();
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The raw text is checked line by line, with 1-based numbers in any failure message, before
    // the parsed topic bodies are checked the same way.
    for (qsizetype n = 0; n < lines.size(); ++n)
        EXPECT_FALSE(lines[n].startsWith(QLatin1Char('#'))) << "line " << n + 1 << ": " << lines[n].toStdString();

    const qv::HelpFile help = qv::HelpFile::load(path);
    ASSERT_FALSE(help.contexts().isEmpty());
    for (int context : help.contexts()) {
        const QString body = help.topic(context)->body;
        // No line of a body may be a source note (the heading comments of the
        // topic files all start "Topics of" or "Help topics of").
        EXPECT_FALSE(body.contains(QStringLiteral("Topics of"), Qt::CaseInsensitive)) << context << body.toStdString();
        for (const QString &line : body.split(QLatin1Char('\n')))
            EXPECT_FALSE(line.startsWith(QLatin1Char('#'))) << context << ": " << line.toStdString();
    }
}
