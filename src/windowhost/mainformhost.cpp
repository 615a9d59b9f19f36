// The header is compiled here first, so it must stand on its own.
#include "mainformhost.h"

namespace qv {

CentreWindow::~CentreWindow() = default;
MainFormHost::~MainFormHost() = default;

} // namespace qv
