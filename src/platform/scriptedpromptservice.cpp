/*
 * Answers prompts from a list of rules instead of a person and hands out prepared field values for
 * windows by caption. Rules come from addAnswer() or from a script file that fromEnvironment()
 * reads through parseScript(); answer() records each request in m_asked and takes the first
 * fitting rule by marking it used, while fill() removes the first entry whose caption matches.
 * clear() resets rules, requests and counters but leaves m_fills as they are.
 */
#include "scriptedpromptservice.h"

#include <QFile>
#include <QRegularExpression>

namespace qv {

void ScriptedPromptService::addAnswer(PromptAnswer answer, const QString &match)
{
    // Rules keep the order they were added in, and that order decides which one a question takes.
    m_rules.append({answer, match, false});
}

int ScriptedPromptService::pendingAnswers() const
{
    // Counts rules not yet marked used.
    return int(std::count_if(m_rules.begin(), m_rules.end(), [](const Rule &r) { return !r.used; }));
}

void ScriptedPromptService::clear()
{
    m_rules.clear();
    m_asked.clear();
    m_beeps = 0;
    m_unanswered = 0;
}

PromptAnswer ScriptedPromptService::answer(const PromptRequest &request)
{
    m_asked.append(request);
    // An OK-only box is recorded but takes no rule and does not count as unanswered.
    if (request.buttons == PromptButtons::Ok)
        return PromptAnswer::Ok; // nothing to decide: no script line is taken
    for (Rule &rule : m_rules) {
        if (rule.used || !offers(request.buttons, rule.answer))
            continue;
        // The match is case-sensitive and may occur in either caption or text; an empty match fits
        // any box that offers the answer.
        if (!rule.match.isEmpty() && !request.caption.contains(rule.match)
            && !request.text.contains(rule.match))
            continue;
        rule.used = true;
        return rule.answer;
    }
    ++m_unanswered;
    // With no fitting rule, a Yes/No box gets No and a Yes/No/Cancel box gets Cancel.
    return offers(request.buttons, PromptAnswer::Cancel) ? PromptAnswer::Cancel : PromptAnswer::No;
}

std::optional<QStringList> ScriptedPromptService::fill(const QString &windowCaption)
{
    for (qsizetype i = 0; i < m_fills.size(); ++i) {
        // Entries are taken in order, so two fill lines with the same caption serve two uses of
        // that window.
        if (m_fills[i].first() == windowCaption) {
            // takeAt removes the entry, and mid(1) drops the caption, leaving only the values.
            const QStringList values = m_fills.takeAt(i).mid(1);
            log(QStringLiteral("fill\t") + windowCaption);
            return values;
        }
    }
    return std::nullopt;
}

bool ScriptedPromptService::parseScript(const QString &text, QList<Rule> *rules, QString *error, QList<QStringList> *fills)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString raw = lines[n];
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Recognised on the trimmed line, but the values are cut from the raw line, so blanks
        // inside and at the ends of values are kept; the first tab-separated part is the caption.
        if (line.startsWith(QStringLiteral("fill "))) {
            // Values may hold blanks: only tabs separate them.
            const QStringList parts = raw.mid(raw.indexOf(QStringLiteral("fill ")) + 5).split(QLatin1Char('\t'));
            if (fills)
                fills->append(parts);
            continue;
        }
        // The keyword ends at the first whitespace of any kind and is compared in lower case, so
        // "YES Save" gives Yes with match "Save".
        const qsizetype blank = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString word = (blank < 0 ? line : line.left(blank)).toLower();
        Rule rule;
        if (word == u"ok")
            rule.answer = PromptAnswer::Ok;
        else if (word == u"cancel")
            rule.answer = PromptAnswer::Cancel;
        else if (word == u"yes")
            rule.answer = PromptAnswer::Yes;
        else if (word == u"no")
            rule.answer = PromptAnswer::No;
        else {
            if (error)
                *error = QStringLiteral("line %1: \"%2\" is not one of ok, cancel, yes, no")
                             .arg(n + 1)
                             .arg(word);
            // Stops at the first bad line; rules already appended stay in *rules, though
            // fromEnvironment() discards them.
            return false;
        }
        if (blank >= 0)
            rule.match = line.mid(blank).trimmed();
        rules->append(rule);
    }
    return true;
}

std::unique_ptr<ScriptedPromptService> ScriptedPromptService::fromEnvironment(const QProcessEnvironment &env,
                                                                              QString *error)
{
    const QString scriptPath = env.value(QStringLiteral("QUORVEL_PROMPT_SCRIPT"));
    if (scriptPath.isEmpty())
        return nullptr;
    // The service is returned even when the script fails, then with no rules, so every question
    // that is not OK-only gets the cautious reply.
    auto service = std::make_unique<ScriptedPromptService>();
    service->setLogFile(env.value(QStringLiteral("QUORVEL_PROMPT_LOG")));
    QFile file(scriptPath);
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("the prompt script %1 cannot be read: %2").arg(scriptPath, file.errorString());
    } else if (QList<Rule> rules; !parseScript(QString::fromUtf8(file.readAll()), &rules, &problem, &service->m_fills)) {
        problem = QStringLiteral("the prompt script %1, %2").arg(scriptPath, problem);
        service->m_fills.clear();
    } else {
        service->m_rules = rules;
    }
    // On success problem is empty, so *error is cleared.
    if (error)
        *error = problem;
    return service;
}

} // namespace qv
