/*
 * Exercises ScriptedPromptService directly and through the qv_platform_probe program. Answers are
 * taken in order, and a rule with match text applies only to a prompt whose text or caption
 * contains it. A prompt with no fitting rule gets the cautious reply and counts as unanswered.
 * Scripts are parsed line by line with errors naming the line, fill lines are handed out once per
 * window title, and questions and beeps can be logged one per line.
 */
#include "platform/scriptedpromptservice.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace qv;

TEST(ScriptedPrompts, AnswersInOrderByMatchAndRecordsWhatWasAsked)
{
    ScriptedPromptService prompts;
    prompts.addAnswer(PromptAnswer::No, QStringLiteral("Delete"));
    prompts.addAnswer(PromptAnswer::Yes);
    prompts.addAnswer(PromptAnswer::Ok);

    // An OK-only box needs no script line and takes none.
    prompts.information(QStringLiteral("Done"), QStringLiteral("Info"));
    // "yes" is first among the answers a Yes/No box offers, but "no" asks for "Delete".
    EXPECT_EQ(prompts.yesNo(QStringLiteral("Keep going?"), QStringLiteral("Q")), PromptAnswer::Yes);
    // The first question skipped the No rule because its text lacks "Delete" and used the Yes
    // rule, so this one finds the No rule still waiting.
    EXPECT_EQ(prompts.yesNo(QStringLiteral("Delete it?"), QStringLiteral("Confirm")), PromptAnswer::No);
    EXPECT_EQ(prompts.okCancel(QStringLiteral("Go?"), QStringLiteral("Q")), PromptAnswer::Ok);
    EXPECT_EQ(prompts.pendingAnswers(), 0);
    EXPECT_EQ(prompts.unanswered(), 0);

    // Nothing left: the cautious reply.
    EXPECT_EQ(prompts.yesNoCancel(QStringLiteral("Save?"), QStringLiteral("Q")), PromptAnswer::Cancel);
    // With the script used up, a Yes/No/Cancel box gets Cancel and a Yes/No box gets No, and both
    // count as unanswered.
    EXPECT_EQ(prompts.yesNo(QStringLiteral("Really?"), QStringLiteral("Q")), PromptAnswer::No);
    EXPECT_EQ(prompts.unanswered(), 2);

    prompts.beep();
    EXPECT_EQ(prompts.beeps(), 1);
    // Six questions: the information box, three scripted ones and two unanswered; the beep is
    // counted apart and not recorded as a question.
    ASSERT_EQ(prompts.asked().size(), 6);
    const PromptRequest &first = prompts.asked().first();
    EXPECT_EQ(first.caption, QStringLiteral("Info"));
    EXPECT_EQ(first.icon, PromptIcon::Information);
    EXPECT_EQ(prompts.asked()[2].buttons, PromptButtons::YesNo);
}

TEST(ScriptedPrompts, ParsesScriptsAndNamesTheBadLine)
{
    QList<ScriptedPromptService::Rule> rules;
    QString error;
    // Lines starting with #, blank lines and surrounding spaces are skipped, the answer word is
    // read without regard to case, and the rest of the line becomes the match text.
    ASSERT_TRUE(ScriptedPromptService::parseScript(
        QStringLiteral("# answers\nYES\n\n  no   Startup Error  \ncancel\nok\n"), &rules, &error));
    ASSERT_EQ(rules.size(), 4);
    EXPECT_EQ(rules[0].answer, PromptAnswer::Yes);
    EXPECT_EQ(rules[1].answer, PromptAnswer::No);
    EXPECT_EQ(rules[1].match, QStringLiteral("Startup Error"));
    EXPECT_EQ(rules[3].answer, PromptAnswer::Ok);

    rules.clear();
    EXPECT_FALSE(ScriptedPromptService::parseScript(QStringLiteral("yes\nmaybe later\n"), &rules, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("line 2"))) << error.toStdString();
}

TEST(ScriptedPrompts, FillLinesTypeIntoWindowsOnceEach)
{
    QList<ScriptedPromptService::Rule> rules;
    QList<QStringList> fills;
    QString error;
    ASSERT_TRUE(ScriptedPromptService::parseScript(
        QStringLiteral("fill Please logon\tadmin\tpass word\nyes\nfill Change Password\told\tnew 1\tnew 1\n"), &rules, &error, &fills));
    EXPECT_EQ(rules.size(), 1);
    ASSERT_EQ(fills.size(), 2);
    EXPECT_EQ(fills[0], (QStringList{"Please logon", "admin", "pass word"}));

    ScriptedPromptService prompts;
    prompts.addFill(QStringLiteral("Please logon"), {QStringLiteral("ann"), QStringLiteral("x")});
    EXPECT_EQ(prompts.fill(QStringLiteral("Change Password")), std::nullopt);
    EXPECT_EQ(prompts.fill(QStringLiteral("Please logon")), (QStringList{"ann", "x"}));
    EXPECT_EQ(prompts.fill(QStringLiteral("Please logon")), std::nullopt); // used up
}

TEST(ScriptedPrompts, APromptLogRecordsEveryQuestionOnOneLine)
{
    ScriptedPromptService prompts;
    const QString log = test::scratchDir() + QStringLiteral("/prompts.log");
    prompts.setLogFile(log);
    prompts.addAnswer(PromptAnswer::Yes);
    prompts.yesNo(QStringLiteral("Two\nlines\tand a tab"), QStringLiteral("Caption"), 10040);
    prompts.beep();
    // A prompt line holds icon, buttons, caption, the text with line breaks and tabs written as \n
    // and \t, the number passed in (0 when none is) and the answer.
    EXPECT_EQ(test::readText(log), QStringLiteral("prompt\tquestion\tyes-no\tCaption\tTwo\\nlines\\tand a tab\t10040\tyes\n"
                                                 "beep\n"));
}

namespace {

struct ProbeRun
{
    QStringList answers;
    QString log;
    QString error;
};

ProbeRun runProbe(const QString &script)
{
    const QString dir = test::scratchDir();
    test::writeText(dir + QStringLiteral("/script.txt"), script);
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_PROMPT_SCRIPT"), dir + QStringLiteral("/script.txt"));
    env.insert(QStringLiteral("QUORVEL_PROMPT_LOG"), dir + QStringLiteral("/log.txt"));
    probe.setProcessEnvironment(env);
    probe.start(test::program(QStringLiteral("qv_platform_probe")), {QStringLiteral("prompt")});
    probe.waitForFinished(20000);
    ProbeRun run;
    run.answers = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.error = QString::fromUtf8(probe.readAllStandardError());
    run.log = test::readText(dir + QStringLiteral("/log.txt"));
    QFile::remove(dir + QStringLiteral("/log.txt"));
    return run;
}

} // namespace

TEST(ScriptedPrompts, AProgramRunAnswersFromTheScriptFileAndLogsEachQuestion)
{
    // Trace: the information box takes no line; the Yes/No question skips the cancel rule, whose
    // match is absent, and takes yes; the Yes/No/Cancel question takes no; the OK/Cancel caption
    // holds "Need Exclusive" so it takes cancel; the last finds nothing left and gets no.
    const ProbeRun run = runProbe(QStringLiteral("cancel Need Exclusive\nyes\nno\n"));
    EXPECT_EQ(run.answers, (QStringList{"yes", "no", "cancel", "no"})) << run.error.toStdString();
    const QStringList lines = run.log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << run.log.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("prompt\tinformation\tok\tSaved\tReport saved\t0\tok"));
    EXPECT_EQ(lines[1], QStringLiteral("prompt\tquestion\tyes-no\tConfirm Delete\tDelete user 'ann'?\t10040\tyes"));
    EXPECT_EQ(lines[2], QStringLiteral("beep"));
    EXPECT_EQ(lines[3], QStringLiteral("prompt\tquestion\tyes-no-cancel\tClosing\tSave changes?\\nThey are lost "
                                       "otherwise.\t0\tno"));
    EXPECT_TRUE(lines[5].endsWith(QStringLiteral("\tExtra\tUnscripted?\t0\tno")));
}

TEST(ScriptedPrompts, ABrokenScriptAnswersNothingAndSaysWhy)
{
    const ProbeRun run = runProbe(QStringLiteral("yes\nperhaps\n"));
    // The second line does not parse, so no rule is kept and every question gets its cautious
    // reply while the error goes to standard error.
    EXPECT_EQ(run.answers, (QStringList{"no", "cancel", "cancel", "no"}));
    EXPECT_TRUE(run.error.contains(QStringLiteral("line 2"))) << run.error.toStdString();
}
