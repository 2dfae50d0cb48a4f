// Texts compared as protocols and markup spell them: ASCII letters without regard to case, every
// other byte as it is, whatever the locale's case rules say.
#pragma once

#include <algorithm>
#include <string_view>

namespace sunmere::log {

inline char asciiLowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLowered(x) == asciiLowered(y); });
}

inline bool startsWithIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && equalsIgnoringCase(text.substr(0, start.size()), start);
}

}  // namespace sunmere::log
