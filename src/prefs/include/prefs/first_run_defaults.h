#pragma once

#include "prefs/preference_keys.h"
#include "toolkit/preferences.h"

namespace sunmere::prefs {

// Logs two reads and stores the first cursor, one space.
void writeFirstRunDefaults(toolkit::Preferences& preferences);

}  // namespace sunmere::prefs
