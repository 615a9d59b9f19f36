#include "engine/setuprules.h"
#include "engine/tcrwengine.h"

namespace qv::setup {
// Stubs until the data sections are built.
void initRunOptions(TcrwEngine &) {}
void initRestrictions(TcrwEngine &) {}
void initInitCode(TcrwEngine &) {}
void initDatabaseSetup(TcrwEngine &) {}
void initParameterSetup(TcrwEngine &) {}
void writeRunOptions(TcrwEngine &) {}
void writeRestrictions(TcrwEngine &) {}
void writeInitCode(TcrwEngine &) {}
void writeDatabaseSetup(TcrwEngine &) {}
void writeParameterSetup(TcrwEngine &) {}
void readRunOptions(TcrwEngine &) {}
void readRestrictions(TcrwEngine &) {}
void readInitCode(TcrwEngine &) {}
void readDatabaseSetup(TcrwEngine &) {}
void readParameterSetup(TcrwEngine &) {}
} // namespace qv::setup
