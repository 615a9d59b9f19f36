#include "setupprocessing.h"

#include "engine/inifile.h"
#include "engine/tcrwengine.h"

namespace qv {

namespace {

//! Until the setup rules are installed, no setup can be read or made: every
//! use ends with an error line instead of a setup that looks valid.
class NoSetupProcessing final : public SetupProcessing
{
public:
    std::optional<iniFile> formulaSections(QStringView) override { return std::nullopt; }
    bool processInit(TcrwEngine &engine) override { return refuse(engine); }
    bool loadStoredSetup(TcrwEngine &engine) override { return refuse(engine); }

private:
    static bool refuse(TcrwEngine &engine)
    {
        engine.ok = true;
        engine.log(TcrwEngine::LogError, QStringLiteral("Report setups cannot be processed by this program"));
        return engine.ok;
    }
};

SetupProcessing *&installed()
{
    static SetupProcessing *processing = nullptr;
    return processing;
}

} // namespace

SetupProcessing::~SetupProcessing() = default;

SetupProcessing &SetupProcessing::instance()
{
    static NoSetupProcessing none;
    return installed() ? *installed() : none;
}

void SetupProcessing::setInstance(SetupProcessing *processing)
{
    installed() = processing;
}

} // namespace qv
