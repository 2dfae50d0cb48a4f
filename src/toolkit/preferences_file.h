// The preferences file's text and its safe replacement on disk.
#pragma once

#include <expected>
#include <map>
#include <string>

#include "toolkit/preferences.h"

namespace sunmere::toolkit {

// One JSON object on one line plus a newline, keys in ascending byte order.
std::string formatPreferences(const std::map<std::string, PreferenceValue>& values);

// Any JSON object; every number reads as a floating-point value; only the first value counts.
std::expected<std::map<std::string, PreferenceValue>, std::string> parsePreferences(const std::string& text);

// Creates the directory with missing parents (0700 before the umask).
std::expected<void, std::string> makeDirectories(const std::string& path);

// Writes a temporary file beside the target, flushes it and renames it over the target,
// so a crash leaves either the old or the new file. Keeps an existing file's mode.
std::expected<void, std::string> replaceFile(const std::string& directory, const std::string& path,
                                             const std::string& text);

}  // namespace sunmere::toolkit
