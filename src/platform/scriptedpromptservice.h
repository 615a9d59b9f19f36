#pragma once

#include "promptservice.h"

#include <QList>
#include <QProcessEnvironment>

#include <memory>

namespace qv {

//! Answers questions from a script instead of a person: tests in this process
//! add answers, and a whole program run can read them from a file.
//!
//! Each question takes the first unused answer that the box offers and whose
//! match text (if any) occurs in its caption or text. A box with only OK takes
//! no answer from the script. A question that no answer fits gets the cautious reply: Cancel
//! when offered, else No; it is counted in unanswered().
class ScriptedPromptService : public PromptService
{
public:
    struct Rule
    {
        PromptAnswer answer = PromptAnswer::Ok;
        QString match;
        bool used = false;
    };

    ScriptedPromptService() = default;

    void addAnswer(PromptAnswer answer, const QString &match = {});
    const QList<PromptRequest> &asked() const { return m_asked; }
    int beeps() const { return m_beeps; }
    int unanswered() const { return m_unanswered; }
    int pendingAnswers() const;
    void clear();

    //! Script text: one answer per line ("ok", "cancel", "yes", "no"), optionally
    //! followed by blanks and a match text; blank lines and lines starting with
    //! '#' are skipped. Returns false and sets \a error (with the line) when a
    //! line is not understood.
    //! A line "fill CAPTION<TAB>value<TAB>value..." gives the values of one use of
    //! the window with that caption (see PromptService::fill).
    static bool parseScript(const QString &text, QList<Rule> *rules, QString *error, QList<QStringList> *fills = nullptr);

    void addFill(const QString &windowCaption, const QStringList &values) { m_fills.append(QStringList{windowCaption} + values); }
    std::optional<QStringList> fill(const QString &windowCaption) override;

    //! The test aid for whole program runs: with QUORVEL_PROMPT_SCRIPT naming a
    //! script file, a service answering from it (every question is also logged to
    //! QUORVEL_PROMPT_LOG when set). Null when the variable is not set. A script
    //! that cannot be read leaves every question unanswered and says why in \a error.
    static std::unique_ptr<ScriptedPromptService> fromEnvironment(const QProcessEnvironment &env,
                                                                  QString *error = nullptr);

protected:
    PromptAnswer answer(const PromptRequest &request) override;
    void doBeep() override { ++m_beeps; }

private:
    QList<Rule> m_rules;
    QList<QStringList> m_fills; //!< caption first, then the values
    QList<PromptRequest> m_asked;
    int m_beeps = 0;
    int m_unanswered = 0;
};

} // namespace qv
