#pragma once

namespace qv {

class GradientCaption;
struct UserPreferences;

//! The caption strips of the program's windows in the user's look.
namespace UserCaption {

//! Gives a window's caption strip the user's gradient switch and colours.
void apply(GradientCaption &caption, const UserPreferences &preferences);

} // namespace UserCaption
} // namespace qv
