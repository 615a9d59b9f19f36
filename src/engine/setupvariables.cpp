#include "engine/tcrwengine.h"

namespace qv {
// Stub until the run's variables are built.
QString TcrwEngine::variableDeclarations() { return {}; }
} // namespace qv
