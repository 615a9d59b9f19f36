/*
 * Tests the command-line mode that stores the program's internal data location under a fixed
 * alias. locationFrom reads the location from the arguments. run stores it through StoreAliases,
 * which the tests read back with lookup, and reports a failure with one warning through the
 * PromptService instance. Each run test installs a ScriptedPromptService to record prompts and
 * clears the instance before it ends.
 */
#include "platform/paths.h"
#include "platform/scriptedpromptservice.h"
#include "shell/dataaliasmode.h"
#include "store/storelocation.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace qv;

TEST(DataAliasMode, RecognisesTheOptionInAnyCaseWithThePathJoinedByBlanks)
{
    // The option is matched in any case and only as the first argument. Every argument after it is
    // joined with single blanks, so an unquoted path with spaces comes back whole. An empty value
    // gives no location.
    struct Case { QStringList args; std::optional<QString> location; };
    const Case cases[] = {
        {{"SetDataAlias=/srv/quorvel"}, QStringLiteral("/srv/quorvel")},
        {{"setdataalias=/srv/q"}, QStringLiteral("/srv/q")},
        {{"SETDATAALIAS=/My", "Data", "Folder"}, QStringLiteral("/My Data Folder")},
        {{"SetDataAlias=postgresql://q@db/quorvel"}, QStringLiteral("postgresql://q@db/quorvel")},
        {{"SetDataAlias="}, std::nullopt},        // nothing after it: an ordinary start
        {{"SetDataAlias"}, std::nullopt},
        {{"-x", "SetDataAlias=/srv"}, std::nullopt}, // only at the start
        {{}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DataAliasMode::locationFrom(c.args), c.location) << c.args.join(' ').toStdString();
}

TEST(DataAliasMode, SetsTheInternalDataLocationQuietly)
{
    ScriptedPromptService prompts;
    PromptService::setInstance(&prompts);
    const QString dir = test::scratchDir() + QStringLiteral("/my data");
    EXPECT_TRUE(DataAliasMode::run(dir));
    StoreLocation location;
    QString error;
    ASSERT_TRUE(StoreAliases::lookup(StoreAliases::internalDataAlias(), &location, &error)) << error.toStdString();
    EXPECT_EQ(location.text(), dir);
    // An empty asked() shows that a successful run prompts for nothing.
    EXPECT_TRUE(prompts.asked().isEmpty());

    // Setting it again replaces the path.
    EXPECT_TRUE(DataAliasMode::run(QStringLiteral("postgresql://q@db:5433/quorvel")));
    ASSERT_TRUE(StoreAliases::lookup(StoreAliases::internalDataAlias(), &location, &error));
    // The kind of the stored location follows its text: a postgresql URL is read as PostgreSQL.
    EXPECT_EQ(location.kind(), StoreLocation::Kind::PostgreSQL);
    PromptService::setInstance(nullptr);
}

TEST(DataAliasMode, AFailureShowsTheSetupErrorMessage)
{
    ScriptedPromptService prompts;
    PromptService::setInstance(&prompts);
    // The configuration file cannot be written where a folder stands in its way.
    ASSERT_TRUE(QDir().mkpath(StoreAliases::configFile()));
    EXPECT_FALSE(DataAliasMode::run(QStringLiteral("/srv/quorvel")));
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().caption, QStringLiteral("Warning - Data Alias Setup ERROR"));
    EXPECT_EQ(prompts.asked().first().text, QStringLiteral("Alias: 'Quorvel Internal Data'\nPath: '/srv/quorvel'\n\n"
                                                           "Read 'install.txt' for causes and solutions"));
    EXPECT_EQ(prompts.asked().first().icon, PromptIcon::Warning);
    PromptService::setInstance(nullptr);
}
