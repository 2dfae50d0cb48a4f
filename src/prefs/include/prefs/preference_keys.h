// The keys of the preferences store that the program uses: the first-run defaults write the
// cursor that the pages query reads, so both must name it the same.
#pragma once

namespace sunmere::prefs {

inline constexpr const char* kCursorKey = "resp.After";

}  // namespace sunmere::prefs
