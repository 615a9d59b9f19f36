#include "usercaption.h"

#include "platform/gradientcaption.h"
#include "session/sessioncontext.h"

namespace qv::UserCaption {

void apply(GradientCaption &caption, const UserPreferences &p)
{
    caption.setGradientActive(p.gradientActive);
    caption.setStartColour(GradientCaption::fromValue(p.backgroundColor));
    caption.setActiveTextColour(GradientCaption::fromValue(p.activeText));
    caption.setInactiveTextColour(GradientCaption::fromValue(p.inactiveText));
}

} // namespace qv::UserCaption
