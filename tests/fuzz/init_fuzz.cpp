// libFuzzer target: any bytes, read as UTF-8, as the "Quorvel Ini" formula of
// the sales sample report. Initialization runs on it to its log; a setup that
// initializes is then read back as a stored setup. Nothing may crash, and an
// initialization that reports success leaves a setup that reads back.
// Built only with -DQV_FUZZ=ON and clang; see tests/fuzz/README.md.
#include "engine/initprocessing.h"
#include "engine/printsession.h"
#include "engine/reportrecord.h"
#include "engine/tcrwengine.h"
#include "platform/scriptedpromptservice.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace qv;

namespace {

void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "init_fuzz.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define check(condition) checkAt((condition), __LINE__)

class Record : public EngineReportRecord
{
public:
    Record(QString file, const QString &config) : m_file(std::move(file)), m_doc(config) {}
    QString reportFile() const override { return m_file; }
    iniFile &configDoc() override { return m_doc; }
    void setConfigDoc(const iniFile &doc) override { m_doc = doc; }
    QString status() const override { return {}; }
    void setStatus(const QString &) override {}

private:
    QString m_file;
    iniFile m_doc;
};

//! The program's processing, on the fuzzer's text instead of the report's own formula.
class FuzzProcessing : public SetupProcessing
{
public:
    QString text;
    std::optional<iniFile> formulaSections(QStringView) override { return extractFormulaSections(text); }
    bool processInit(TcrwEngine &engine) override
    {
        *engine.setupDoc = iniFile(text);
        return real.processInit(engine);
    }
    bool loadStoredSetup(TcrwEngine &engine) override { return real.loadStoredSetup(engine); }

private:
    IniProcessing real;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ScriptedPromptService prompts;
    static const bool installed = [] {
        PromptService::setInstance(&prompts);
        IniProcessing::install();
        return true;
    }();
    (void)installed;

    static FuzzProcessing processing;
    processing.text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    Record record(QStringLiteral(QV_SAMPLES_DIR "/reports/sales-by-region.rpt"), QString());
    const auto engine = TcrwEngine::forInitialisation(record, nullptr, &processing);
    check(engine->progressLog != nullptr || !engine->ok);
    if (!engine->ok)
        return 0;
    Record stored(record.reportFile(), record.configDoc().text());
    const auto verified = TcrwEngine::forVerification(stored);
    check(verified->ok);
    return 0;
}
