/*
 * Gives the engine tests a fresh print session with scripted prompts, a SetupProcessing that runs
 * a test's own step in place of initialization, and sales report text with its own "Quorvel Ini"
 * block. withOpenReport wraps the step in a StepProcessing and hands it, with a record, to
 * TcrwEngine::forInitialisation. processInit and loadStoredSetup both set engine.ok true before
 * the step, so their answer depends only on the step.
 */
#include "enginefixture.h"

#include "engine/initprocessing.h"
#include "engine/printsession.h"
#include "printengine/reportfixture.h"

using namespace Qt::Literals::StringLiterals;

namespace qv::test {

void EngineSessionTest::SetUp()
{
    // The service is installed before the engine reopens and is cleared in TearDown, so it never
    // outlives this fixture's member.
    PromptService::setInstance(&prompts);
    PrintSession::instance().PECloseEngine(); // a fresh session for every test
    PrintSession::instance().PEOpenEngine();
}

void EngineSessionTest::TearDown()
{
    PromptService::setInstance(nullptr);
}

std::optional<iniFile> StepProcessing::formulaSections(QStringView formulaText)
{
    return extractFormulaSections(formulaText);
}

bool StepProcessing::processInit(TcrwEngine &engine)
{
    engine.ok = true;
    if (!engine.progressLog)
        engine.createLog(EngineLogSettings{u"Checking: '"_s + engine.reportPath, QStringLiteral("Progress.log")});
    m_step(engine);
    return engine.ok;
}

bool StepProcessing::loadStoredSetup(TcrwEngine &engine)
{
    engine.ok = true;
    m_step(engine);
    return engine.ok;
}

QString salesReportTextWithIni(const QString &iniText)
{
    QString text = salesReportText();
    const qsizetype start = text.indexOf(QStringLiteral("  - name: Quorvel Ini\n"));
    const qsizetype end = text.indexOf(QStringLiteral("  - name: GroupBy1\n"));
    QString block;
    if (!iniText.isNull()) {
        block = QStringLiteral("  - name: Quorvel Ini\n    text: |\n");
        // CR LF becomes LF so that each line gets exactly the six-space indent under "text: |".
        // For example, "A\r\nB" becomes "      A\n      B\n".
        const QStringList lines = QString(iniText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
        for (const QString &line : lines)
            block += QStringLiteral("      ") + line + u'\n';
    }
    return text.replace(start, end - start, block);
}

QString salesReportWithIni(const QString &name, const QString &iniText)
{
    return writeReport(name, salesReportTextWithIni(iniText));
}

std::unique_ptr<TcrwEngine> withOpenReport(const QString &reportFile, const std::function<void(TcrwEngine &)> &step,
                                           MemoryRecord *record)
{
    // Owns the record when the caller passes none. It stays alive after return until the next such
    // call on the same thread.
    static thread_local std::unique_ptr<MemoryRecord> own;
    if (!record) {
        own = std::make_unique<MemoryRecord>(reportFile);
        record = own.get();
    }
    StepProcessing processing(step);
    return TcrwEngine::forInitialisation(*record, nullptr, &processing);
}

} // namespace qv::test
