#pragma once

#include "session/sessioncontext.h"

namespace qv {

class Registry;

//! Where and how a user's preferences are kept: under the user's key, in
//! "User Preferences", one 32-bit integer per field (booleans 1 or 0, colours
//! with red in the low byte).
namespace UserPreferenceStore {

//! Reads the preferences; what is missing or of another kind keeps its default
//! (\a defaults: the main window's caption as it is, and the fixed defaults).
UserPreferences loadPreferences(const Registry &registry, const QString &preferencesKey, const UserPreferences &defaults = {});
//! Writes all eight values, making the key when it is missing.
bool savePreferences(Registry &registry, const QString &preferencesKey, const UserPreferences &preferences);

} // namespace UserPreferenceStore
} // namespace qv
