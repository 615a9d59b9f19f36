/*
 * Builds engine objects for three uses: initialising a report's setup from its initialization
 * formula, verifying a record's stored setup, and running from a run document. Each factory
 * constructs the engine and then runs one step inside guarded, so failures end up in status and ok
 * instead of escaping. The setup work itself goes to a SetupProcessing, either the one given or
 * the installed one. Errors become status text and prompts, and log lines get a prefix and colour
 * by kind.
 */
#include "tcrwengine.h"

#include "engine/printsession.h"
#include "engine/reportrecord.h"
#include "engine/setupprocessing.h"
#include "platform/errorreport.h"
#include "platform/promptservice.h"

namespace qv {

// A null processing uses the installed instance. A given one is held by reference, so it must
// outlive the engine.
TcrwEngine::TcrwEngine(pe::PrintEngine &engine, SetupProcessing *processing)
    : TcrwCalls(engine), status(QStringLiteral("CrwEngine: All ok")),
      m_processing(processing ? *processing : SetupProcessing::instance())
{
}

TcrwEngine::~TcrwEngine()
{
    closeJob();
    if (progressLog)
        progressLog->hide();
}

// The report and oldConfig are kept as pointers and must outlive the engine. An engine is returned
// even when initialisation failed, so callers read status and ok.
std::unique_ptr<TcrwEngine> TcrwEngine::forInitialisation(EngineReportRecord &report, const iniFile *oldConfig,
                                                          SetupProcessing *processing)
{
    std::unique_ptr<TcrwEngine> engine(new TcrwEngine(PrintSession::instance().engine(), processing));
    engine->report = &report;
    engine->oldConfig = oldConfig;
    engine->guarded([&] { engine->initialise(); });
    return engine;
}

std::unique_ptr<TcrwEngine> TcrwEngine::forVerification(EngineReportRecord &report, SetupProcessing *processing)
{
    std::unique_ptr<TcrwEngine> engine(new TcrwEngine(PrintSession::instance().engine(), processing));
    engine->report = &report;
    engine->guarded([&] { engine->verify(); });
    return engine;
}

// The run document is copied into an engine-owned document that setupDoc points to. The copy
// happens inside guarded, so a failure there is caught like the run's own.
std::unique_ptr<TcrwEngine> TcrwEngine::forRunning(const QString &reportPath, const iniFile &runDoc,
                                                   SetupProcessing *processing)
{
    std::unique_ptr<TcrwEngine> engine(new TcrwEngine(PrintSession::instance().engine(), processing));
    engine->status = QStringLiteral("CrwEngine: No reported errors");
    engine->reportPath = reportPath;
    engine->guarded([&] {
        engine->runDoc = std::make_unique<iniFile>(runDoc);
        engine->setupDoc = engine->runDoc.get();
        engine->run();
    });
    return engine;
}

// A TcrwException clears ok and may prompt the user. Any other std::exception goes to the
// program's error report and leaves ok as it was. Anything else only sets status.
template<typename Step>
void TcrwEngine::guarded(Step step)
{
    try {
        step();
    } catch (const TcrwException &error) {
        ok = false;
        reportError(error, true, false);
    } catch (const std::exception &error) {
        qv::reportError(QString::fromUtf8(error.what()));
    } catch (...) {
        status = QStringLiteral("CrwEngine: unknown constructor error");
    }
}

void TcrwEngine::initialise()
{
    reportPath = report->reportFile();
    initialising = true;
    // The print engine is opened before the job because the job and every formula read go through
    // it.
    PrintSession::instance().PEOpenEngine();
    openJob(reportPath);

    if (const std::optional<QString> text = PEGetFormula(iniFormulaName())) {
        // The model takes any text; one larger than a configuration can be is
        // refused here whole, and the record keeps its stored setup.
        if (const qsizetype bytes = iniFile::utf8Size(*text); bytes > iniFile::maxTextBytes) {
            status = QStringLiteral("'{@%1}' initialization formula is too large: %2 bytes, at most %3")
                         .arg(iniFormulaName())
                         .arg(bytes)
                         .arg(iniFile::maxTextBytes);
            log(LogError, status);
            closeJob();
            return;
        }
        // An empty formula text gives the configuration emptyTextCapital() instead of an empty
        // text.
        report->setConfigDoc(iniFile(text->isEmpty() ? iniFile::emptyTextCapital() : *text));
        if (std::optional<iniFile> sections = m_processing.formulaSections(*text))
            formulaSections = std::make_unique<iniFile>(std::move(*sections));
    } else {
        // Clearing hasIniFormula makes every later checkCode fail. If the user declines the
        // default setup, the job is closed and setupDoc is never set.
        hasIniFormula = false;
        const PromptAnswer answer = PromptService::instance().yesNo(
            QStringLiteral("Report does not contain initialization formula\n\nContinue using default setup?"),
            QStringLiteral("Initialization Formula Missing"));
        if (answer != PromptAnswer::Yes) {
            status = QStringLiteral("'{@Quorvel Ini}' initialization formula not found");
            closeJob();
            return;
        }
        report->setConfigDoc(iniFile(iniFile::defaultText()));
    }

    // setupDoc points into the report's own configuration, and processInit runs while the job is
    // open. The job is then closed whatever processInit answered; if it raises, the destructor
    // closes the job.
    setupDoc = &report->configDoc();
    if (!m_processing.processInit(*this))
        status = QStringLiteral("Initialization error - see log file");
    closeJob();
}

void TcrwEngine::verify()
{
    initialising = false;
    reportPath = report->reportFile();
    setupDoc = &report->configDoc();
    if (!m_processing.loadStoredSetup(*this))
        status = QStringLiteral("Stored setup error - re-initialise report");
}

void TcrwEngine::run()
{
    if (!m_processing.loadStoredSetup(*this))
        status = QStringLiteral("Setup error - Try re-initialising report");
}

void TcrwEngine::reportError(const TcrwException &error, bool show, bool statusOnly)
{
    const int code = PEGetErrorCode();
    const QString text = code != 0 ? PEGetErrorText() : QStringLiteral("Unknown error");
    const QString codeText = QString::number(code);
    status = statusOnly ? text : error.function + QStringLiteral(": Error ") + codeText + QLatin1Char('\n') + text;
    if (show && error.show) {
        const QString message = !error.detail.isEmpty()
                                    ? error.detail
                                    : error.function + QStringLiteral("\nPrint Engine Error# ") + codeText
                                          + QLatin1Char('\n') + text;
        PromptService::instance().error(message, applicationTitle(), error.helpContext);
    }
}

EngineLog &TcrwEngine::createLog(const EngineLogSettings &settings)
{
    // The previous log is hidden and then replaced by the new one.
    if (progressLog)
        progressLog->hide();
    progressLog = EngineLog::create(settings);
    return *progressLog;
}

void TcrwEngine::log(int kind, const QString &text, const QColor &colour, bool bold, int size, int linesBefore,
                     int linesAfter, bool reset)
{
    static const struct
    {
        const char *prefix;
        QColor colour;
    } kinds[] = {
        {"Error: ", LogColour::red},
        {"Warning: ", LogColour::maroon},
        {"Not found: ", LogColour::navy},
        {"Found: ", LogColour::blue},
    };
    // An error clears ok even when no progress log exists and nothing is shown.
    if (kind == LogError)
        ok = false;
    if (!progressLog)
        return;
    QString line = text;
    QColor lineColour = colour;
    // For kinds 0 through LogFound, the prefix goes after any leading CR, LF or tab, and the
    // kind's colour replaces the one given. Example: LogError with "\tx must be" gives "\tError: x
    // must be" in red.
    if (kind >= 0 && kind <= LogFound) {
        qsizetype lead = 0;
        while (lead < text.size()
               && (text[lead] == QLatin1Char('\r') || text[lead] == QLatin1Char('\n') || text[lead] == QLatin1Char('\t')))
            ++lead;
        line = text.left(lead) + QLatin1String(kinds[kind].prefix) + text.mid(lead);
        lineColour = kinds[kind].colour;
    }
    progressLog->addLine(line, lineColour, bold, size, linesBefore, linesAfter, reset, false,
                         kind >= LogError && kind <= LogFound ? kind : LogPlain);
}

} // namespace qv
