#include "engine/setuprules.h"
#include "engine/tcrwengine.h"

namespace qv::setup {
// Stubs until the writers and readers are built.
void writeReport(TcrwEngine &) {}
void writeDateSelection(TcrwEngine &) {}
void writeHeaders(TcrwEngine &) {}
void writeGroups(TcrwEngine &) {}
void readReport(TcrwEngine &) {}
void readDateSelection(TcrwEngine &) {}
void readHeaders(TcrwEngine &) {}
void readGroups(TcrwEngine &) {}
} // namespace qv::setup
