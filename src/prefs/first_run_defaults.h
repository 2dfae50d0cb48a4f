#pragma once

#include "toolkit/preferences.h"

namespace sunmere::prefs {

inline constexpr const char* kCursorKey = "resp.After";

// Logs two reads and stores the first cursor, one space.
void writeFirstRunDefaults(toolkit::Preferences& preferences);

}  // namespace sunmere::prefs
