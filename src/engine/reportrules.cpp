#include "engine/setuprules.h"
#include "engine/tcrwengine.h"

namespace qv::setup {
// Stubs until the rules are built.
void initReport(TcrwEngine &) {}
void initDateSelection(TcrwEngine &) {}
void initHeaders(TcrwEngine &) {}
void initGroups(TcrwEngine &) {}
} // namespace qv::setup
