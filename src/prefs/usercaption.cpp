/*
 * Styles caption strips with the user's caption preferences. apply copies the gradient switch and
 * the three colours onto a strip, and addTo builds a strip titled with the window's title, styles
 * it through apply and appends it to the given layout.
 */
#include "usercaption.h"

#include "platform/gradientcaption.h"
#include "session/sessioncontext.h"

#include <QBoxLayout>

namespace qv::UserCaption {

void apply(GradientCaption &caption, const UserPreferences &p)
{
    caption.setGradientActive(p.gradientActive);
    caption.setStartColour(GradientCaption::fromValue(p.backgroundColor));
    caption.setActiveTextColour(GradientCaption::fromValue(p.activeText));
    caption.setInactiveTextColour(GradientCaption::fromValue(p.inactiveText));
}

GradientCaption *addTo(QWidget *window, QBoxLayout *layout, const UserPreferences &preferences)
{
    // The window is the strip's Qt parent, so the window deletes it; the title is read once here
    // and does not follow later title changes.
    auto *caption = new GradientCaption(window->windowTitle(), window);
    apply(*caption, preferences);
    layout->addWidget(caption);
    return caption;
}

} // namespace qv::UserCaption
