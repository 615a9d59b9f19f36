/*
 * Routes every modal prompt and beep through a process-wide PromptService. The convenience methods
 * build a PromptRequest, and ask corrects its default answer, passes it to the subclass's answer,
 * and logs the question with its answer as one tab-separated line when a log file is set. With no
 * service installed, instance returns an unattended one that warns and returns the default.
 * Subclasses supply answer and doBeep, and fill returns no values unless it is overridden.
 */
#include "promptservice.h"

#include <QFile>
#include <QtDebug>

namespace qv {

namespace {

// Not owned. It is set by setInstance, and the object has to outlive any use through instance().
PromptService *g_service = nullptr;

// Used when no service was installed (the command-line tool): nobody can answer.
class UnattendedPromptService final : public PromptService
{
protected:
    PromptAnswer answer(const PromptRequest &request) override
    {
        // This goes through Qt's message handler, so with logging installed the question also
        // reaches the log file and standard error.
        qWarning().noquote() << request.caption + QStringLiteral(": ") + request.text;
        return request.defaultAnswer;
    }
    void doBeep() override {}
};

// Escapes the text so each logged prompt stays on one line, with tabs used only between fields.
// The backslash is escaped first, so a literal backslash followed by "n" cannot be read as an
// escaped newline.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"));
}

} // namespace

QString toString(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information: return QStringLiteral("information");
    case PromptIcon::Warning: return QStringLiteral("warning");
    case PromptIcon::Error: return QStringLiteral("error");
    case PromptIcon::Question: return QStringLiteral("question");
    }
    // Reached only for a value outside the enumeration, which gives an empty text.
    return {};
}

QString toString(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok: return QStringLiteral("ok");
    case PromptButtons::OkCancel: return QStringLiteral("ok-cancel");
    case PromptButtons::YesNo: return QStringLiteral("yes-no");
    case PromptButtons::YesNoCancel: return QStringLiteral("yes-no-cancel");
    }
    return {};
}

QString toString(PromptAnswer answer)
{
    switch (answer) {
    case PromptAnswer::Ok: return QStringLiteral("ok");
    case PromptAnswer::Cancel: return QStringLiteral("cancel");
    case PromptAnswer::Yes: return QStringLiteral("yes");
    case PromptAnswer::No: return QStringLiteral("no");
    }
    return {};
}

// Tells whether a box with these buttons has a button giving this answer. YesNoCancel offers Yes,
// No and Cancel, which is every answer except Ok.
bool offers(PromptButtons buttons, PromptAnswer answer)
{
    switch (buttons) {
    case PromptButtons::Ok: return answer == PromptAnswer::Ok;
    case PromptButtons::OkCancel: return answer == PromptAnswer::Ok || answer == PromptAnswer::Cancel;
    case PromptButtons::YesNo: return answer == PromptAnswer::Yes || answer == PromptAnswer::No;
    case PromptButtons::YesNoCancel: return answer != PromptAnswer::Ok;
    }
    return false;
}

PromptService::~PromptService() = default;

namespace {

PromptRequest request(PromptIcon icon, PromptButtons buttons, const QString &caption, const QString &text,
                      int helpContext, PromptAnswer defaultAnswer)
{
    PromptRequest r;
    r.icon = icon;
    r.buttons = buttons;
    r.caption = caption;
    r.text = text;
    r.helpContext = helpContext;
    r.defaultAnswer = defaultAnswer;
    return r;
}

} // namespace

PromptAnswer PromptService::ask(const PromptRequest &request)
{
    // Works on a copy, so the corrected default reaches answer and the log without changing the
    // caller's request. For example, yesNo called with default Ok gets Yes, because YesNo does not
    // offer Ok.
    PromptRequest r = request;
    if (!offers(r.buttons, r.defaultAnswer)) // a default the box lacks falls to its first button
        r.defaultAnswer = (r.buttons == PromptButtons::Ok || r.buttons == PromptButtons::OkCancel)
                              ? PromptAnswer::Ok
                              : PromptAnswer::Yes;
    const PromptAnswer a = answer(r);
    // The fields are, separated by tabs: "prompt", icon, buttons, caption, text, help context and
    // answer. The answer logged is the one returned.
    log(QStringList{QStringLiteral("prompt"), toString(r.icon), toString(r.buttons), oneLine(r.caption),
                    oneLine(r.text), QString::number(r.helpContext), toString(a)}
            .join(QLatin1Char('\t')));
    return a;
}

// By default no values are given, so a person types them.
std::optional<QStringList> PromptService::fill(const QString &)
{
    return std::nullopt;
}

void PromptService::beep()
{
    // Logged before doBeep, so the log records the beep even when the subclass's doBeep does
    // nothing, as the unattended service's does.
    log(QStringLiteral("beep"));
    doBeep();
}

void PromptService::log(const QString &line) const
{
    // Logging is off when no file is set. The file is opened and closed for each line, so the line
    // has been written out when the call returns.
    if (m_logFile.isEmpty())
        return;
    QFile file(m_logFile);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

// information, warning and error use an Ok button with Ok as the default, and they ignore the
// answer.
void PromptService::information(const QString &text, const QString &caption, int helpContext)
{
    ask(request(PromptIcon::Information, PromptButtons::Ok, caption, text, helpContext, PromptAnswer::Ok));
}

void PromptService::warning(const QString &text, const QString &caption, int helpContext)
{
    ask(request(PromptIcon::Warning, PromptButtons::Ok, caption, text, helpContext, PromptAnswer::Ok));
}

void PromptService::error(const QString &text, const QString &caption, int helpContext)
{
    ask(request(PromptIcon::Error, PromptButtons::Ok, caption, text, helpContext, PromptAnswer::Ok));
}

PromptAnswer PromptService::yesNo(const QString &text, const QString &caption, int helpContext,
                                  PromptAnswer defaultAnswer)
{
    return ask(request(PromptIcon::Question, PromptButtons::YesNo, caption, text, helpContext, defaultAnswer));
}

PromptAnswer PromptService::yesNoCancel(const QString &text, const QString &caption, int helpContext,
                                        PromptAnswer defaultAnswer)
{
    return ask(request(PromptIcon::Question, PromptButtons::YesNoCancel, caption, text, helpContext, defaultAnswer));
}

PromptAnswer PromptService::okCancel(const QString &text, const QString &caption, int helpContext,
                                     PromptAnswer defaultAnswer)
{
    return ask(request(PromptIcon::Question, PromptButtons::OkCancel, caption, text, helpContext, defaultAnswer));
}

PromptService &PromptService::instance()
{
    if (g_service)
        return *g_service;
    // A function-local static, built on first use when no service is set.
    static UnattendedPromptService fallback;
    return fallback;
}

void PromptService::setInstance(PromptService *service)
{
    // Passing nullptr makes instance() fall back to the unattended service.
    g_service = service;
}

} // namespace qv
