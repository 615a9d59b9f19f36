/*
 * Tests HelpFile, which parses a help text made of @contents, @howto, @topic number-and-title and
 * @keywords lines, each followed by HTML body lines. Bad lines are collected as errors with their
 * line numbers, and the parse goes on past them. Also tests HelpSystem::helpFileFor, which names
 * the help file that sits beside a program.
 */
#include "platform/helpfile.h"
#include "platform/helpsystem.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kHelp = QStringLiteral(
    "# comment\n"
    "@contents Quorvel Help\n"
    "<p>Intro.</p>\n"
    "@howto Using Help\n"
    "<p>Press F1.</p>\n"
    "@topic 10000 The main window\n"
    "@keywords main window; Menus ;\n"
    "<p>Main. See <a href=\"topic:10060\">help</a>.</p>\n"
    "@topic 10060 The Help menu\n"
    "@keywords help; menus\n"
    "<p>Help menu.</p>\n"
    "@topic ten Bad number\n"
    "<p>lost</p>\n"
    "@topic 10000 Duplicate\n"
    "@frobnicate\n");

} // namespace

TEST(HelpFile, ReadsTopicsKeywordsAndSpecialPages)
{
    const HelpFile help = HelpFile::parse(kHelp);
    EXPECT_EQ(help.contexts(), (QList<int>{10000, 10060}));
    ASSERT_NE(help.topic(10000), nullptr);
    EXPECT_EQ(help.topic(10000)->title, QStringLiteral("The main window"));
    EXPECT_TRUE(help.topicHtml(10060).contains(QStringLiteral("Help menu.")));
    EXPECT_TRUE(help.contentsHtml().contains(QStringLiteral("Intro.")));
    EXPECT_TRUE(help.contentsHtml().contains(QStringLiteral("href=\"topic:10060\"")));
    EXPECT_TRUE(help.howToHtml().contains(QStringLiteral("Using Help")));

    // Keywords are trimmed, and the empty one after the trailing ';' is dropped. The two spellings
    // of menus merge under the first one seen, Menus. The list is sorted without regard to case,
    // and lookups also ignore case.
    EXPECT_EQ(help.keywords(), (QStringList{"help", "main window", "Menus"}));
    EXPECT_EQ(help.topicsForKeyword(QStringLiteral("MENUS")), (QList<int>{10000, 10060}));
    // keywordIndexFor gives the position of the first keyword that begins with the typed text, so
    // "ma" finds main window at 1, and empty text gives the first.
    EXPECT_EQ(help.keywordIndexFor(QStringLiteral("ma")), 1);
    EXPECT_EQ(help.keywordIndexFor(QString()), 0);
}

TEST(HelpFile, UnknownTopicsShowTheContentsAndBadLinesAreReported)
{
    const HelpFile help = HelpFile::parse(kHelp);
    // An unknown topic number falls back to the contents page.
    EXPECT_EQ(help.topicHtml(424242), help.contentsHtml());
    const QStringList errors = help.errors();
    ASSERT_EQ(errors.size(), 4) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("line 12:")));  // "ten"
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("line 13:")));  // its body has no topic
    EXPECT_TRUE(errors[2].startsWith(QStringLiteral("line 14:")));  // duplicate number
    EXPECT_TRUE(errors[3].contains(QStringLiteral("@frobnicate")));
}

TEST(HelpFile, AMissingFileStillHasAContentsPageSayingWhy)
{
    const HelpFile help = HelpFile::load(QStringLiteral("/no/such/quorvel.hlp"));
    EXPECT_TRUE(help.contexts().isEmpty());
    EXPECT_TRUE(help.contentsHtml().contains(QStringLiteral("/no/such/quorvel.hlp")));
    // helpFileFor drops a .exe suffix, and otherwise appends .hlp to the program path.
    EXPECT_EQ(HelpSystem::helpFileFor(QStringLiteral("/opt/q/bin/quorvel")), QStringLiteral("/opt/q/bin/quorvel.hlp"));
    EXPECT_EQ(HelpSystem::helpFileFor(QStringLiteral("/opt/q/quorvel.exe")), QStringLiteral("/opt/q/quorvel.hlp"));
}

TEST(HelpFile, CommentLinesAreSkippedWhereverTheyStand)
{
    // Two topic files put together: the second one's heading comment comes
    // right after the last topic of the first.
    const HelpFile help = HelpFile::parse(QStringLiteral("# Topics of the first file.\n"
                                                         "@topic 10 First\n"
                                                         "<p>one</p>\n"
                                                         "# a note inside the body\n"
                                                         "<p>two</p>\n"
                                                         "\n"
                                                         "# Topics of the second file.\n"
                                                         "@topic 20 Second\n"
                                                         "@keywords second\n"
                                                         "&#35;1 and a # inside a line\n"
                                                         "# the end of the file\n"));
    EXPECT_TRUE(help.errors().isEmpty()) << help.errors().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(help.contexts(), (QList<int>{10, 20}));
    // The '#' line inside the first topic's body is skipped while the blank line stays. The second
    // file's heading comment ends the first topic without an error.
    EXPECT_EQ(help.topic(10)->body, QStringLiteral("<p>one</p>\n<p>two</p>\n\n"));
    EXPECT_EQ(help.topic(20)->body, QStringLiteral("&#35;1 and a # inside a line\n\n")); // the file's last line end
}
