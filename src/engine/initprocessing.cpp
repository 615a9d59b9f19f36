#include "initprocessing.h"

#include "engine/setuprules.h"
#include "engine/setuptables.h"
#include "engine/tcrwengine.h"

namespace qv {

// Built by the initialization work: stubs until then.
iniFile IniProcessing::formulaSections(QStringView) { return iniFile(iniFile::emptyTextCapital()); }
bool IniProcessing::processInit(TcrwEngine &engine) { return engine.ok; }
bool IniProcessing::loadStoredSetup(TcrwEngine &engine) { return engine.ok; }
void IniProcessing::install()
{
    static IniProcessing processing;
    SetupProcessing::setInstance(&processing);
}
std::optional<iniFile> extractFormulaSections(QStringView) { return std::nullopt; }

namespace setup {
void writeEntries(TcrwEngine &, int, const QString &, const groupInfoT *,
                  const std::function<std::optional<QString>(const EntryDef &)> &) {}
void readEntries(TcrwEngine &, int, const QString &, groupInfoT *, int, const std::function<bool(const EntryDef &)> &,
                 const std::function<bool(const EntryDef &, const QString &)> &) {}
} // namespace setup

} // namespace qv
