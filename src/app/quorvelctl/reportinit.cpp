// report init: a report's initialization from its "Quorvel Ini" formula, with
// the log the Report Centre would show.

#include "reportcommands.h"

#include "engine/initprocessing.h"
#include "engine/inifile.h"
#include "engine/reportrecord.h"
#include "engine/tcrwengine.h"
#include "platform/inputfile.h"
#include "platform/promptservice.h"

#include <QStringDecoder>

#include "console.h"

#include <cstdio>

#include <unistd.h>

namespace {

using qv::ctl::err;

//! The report record of the command: the report file and the setup that
//! initialization leaves, kept in memory; nothing is stored.
class CommandRecord : public qv::EngineReportRecord
{
public:
    explicit CommandRecord(QString file) : m_file(std::move(file)) {}
    QString reportFile() const override { return m_file; }
    qv::iniFile &configDoc() override { return m_doc; }
    void setConfigDoc(const qv::iniFile &doc) override { m_doc = doc; }
    QString status() const override { return m_status; }
    void setStatus(const QString &status) override { m_status = status; }

private:
    QString m_file;
    qv::iniFile m_doc{QString()};
    QString m_status;
};

//! The prompts of an initialization on the command line: the missing-formula
//! question is answered by --default-setup; messages go to standard error;
//! any other question takes its default answer.
class CommandPrompts : public qv::PromptService
{
public:
    static inline const QString missingFormulaCaption = QStringLiteral("Initialization Formula Missing");

    explicit CommandPrompts(bool defaultSetup) : m_defaultSetup(defaultSetup) {}

    bool refusedMissingFormula() const { return m_refused; }
    bool shownMessage() const { return m_shown; }

protected:
    qv::PromptAnswer answer(const qv::PromptRequest &request) override
    {
        if (request.caption == missingFormulaCaption && request.buttons == qv::PromptButtons::YesNo) {
            m_refused = !m_defaultSetup;
            return m_defaultSetup ? qv::PromptAnswer::Yes : qv::PromptAnswer::No;
        }
        m_shown = true;
        for (const QString &line : QString(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n'))
            if (!line.isEmpty())
                err(line);
        return request.buttons == qv::PromptButtons::Ok ? qv::PromptAnswer::Ok : request.defaultAnswer;
    }
    void doBeep() override {}

private:
    bool m_defaultSetup;
    bool m_refused = false;
    bool m_shown = false;
};

//! Puts \a prompts in place for the command and the program's own back after it.
struct PromptsInstalled
{
    explicit PromptsInstalled(qv::PromptService *prompts) { qv::PromptService::setInstance(prompts); }
    ~PromptsInstalled() { qv::PromptService::setInstance(nullptr); }
};

//! The previous stored setup from \a path: INI text, UTF-8, with or without
//! the catalogue's "rCfg00" marker in front. Nothing, with the fault printed,
//! when it cannot be read.
std::optional<qv::iniFile> readOldSetup(const QString &path)
{
    QByteArray bytes;
    QString problem;
    if (!qv::InputFile::read(path, qint64(qv::iniFile::maxTextBytes), &bytes, &problem)) {
        err(QStringLiteral("--old-setup: cannot read %1: %2").arg(path, problem));
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        err(QStringLiteral("--old-setup: %1 is not UTF-8 text").arg(path));
        return std::nullopt;
    }
    const QString marker = QStringLiteral("rCfg00");
    if (text.startsWith(marker))
        text.remove(0, marker.size());
    return qv::iniFile(text);
}

} // namespace

bool printInitLog(const qv::EngineLog &engineLog)
{
    const auto *log = dynamic_cast<const qv::LogModel *>(&engineLog);
    if (!log) {
        qv::ctl::out(QString(engineLog.text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return false;
    }
    const bool colours = ::isatty(STDOUT_FILENO) == 1 && qEnvironmentVariableIsEmpty("NO_COLOR");
    QString text = log->terminalText(colours, [](const QString &piece) { return qv::ctl::visible(piece); });
    if (!text.endsWith(u'\n'))
        text += u'\n';
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return log->hasErrors();
}

int initReport(const QString &file, const ReportInitArguments &init)
{
    std::optional<qv::iniFile> oldSetup;
    if (init.oldSetup) {
        oldSetup = readOldSetup(*init.oldSetup);
        if (!oldSetup)
            return 1;
    }

    // The program's processing; installing it again where the program
    // already did changes nothing.
    qv::IniProcessing::install();
    CommandPrompts prompts(init.defaultSetup);
    const PromptsInstalled installed(&prompts);
    CommandRecord record(file);
    const std::unique_ptr<qv::TcrwEngine> engine =
        qv::TcrwEngine::forInitialisation(record, oldSetup ? &*oldSetup : nullptr);

    if (prompts.refusedMissingFormula()) {
        err(QStringLiteral("%1 has no initialization formula {@%2}; --default-setup initializes it with the "
                           "default setup")
                .arg(file, qv::TcrwEngine::iniFormulaName()));
        return 1;
    }

    // The log ends with the stored setup text and the formula sections
    // (its last step writes them), so they are printed once, with it.
    const bool errorLines = engine->progressLog && printInitLog(*engine->progressLog);

    if (errorLines || !engine->ok) {
        // A failure already shown as a message is not repeated.
        if (!prompts.shownMessage() && !engine->status.isEmpty())
            err(engine->status);
        return 1;
    }
    return 0;
}
