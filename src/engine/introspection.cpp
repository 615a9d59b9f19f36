#include "engine/tcrwengine.h"

namespace qv {
// Stubs until introspection is built.
void TcrwEngine::scanSections() {}
void TcrwEngine::readTables() {}
void TcrwEngine::readParams() {}
void TcrwEngine::readGroupOptions() {}
void TcrwEngine::readGraphInfo() {}
std::optional<std::pair<int, int>> TcrwEngine::graphPosition(int) const { return std::nullopt; }
} // namespace qv
