#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QBoxLayout;
class QWidget;
QT_END_NAMESPACE

namespace qv {

class GradientCaption;
struct UserPreferences;

//! The caption strips of the program's windows in the user's look.
namespace UserCaption {

//! Gives a window's caption strip the user's gradient switch and colours.
void apply(GradientCaption &caption, const UserPreferences &preferences);

//! Adds a caption strip with the window's title, in the user's look, to \a layout.
GradientCaption *addTo(QWidget *window, QBoxLayout *layout, const UserPreferences &preferences);

} // namespace UserCaption
} // namespace qv
