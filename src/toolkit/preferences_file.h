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
// A byte that is not UTF-8 reads as U+FFFD. Lists, objects and null are kept as JSON text in
// the writer's form.
std::expected<std::map<std::string, PreferenceValue>, std::string> parsePreferences(const std::string& text);

// Creates the directory with missing parents (0700 before the umask).
std::expected<void, std::string> makeDirectories(const std::string& path);

// Writes a temporary file beside the target, flushes it and renames it over the target,
// so a crash leaves either the old or the new file. Keeps an existing file's mode. When path
// is a symbolic link the target is the file it leads to, and the link stays.
std::expected<void, std::string> replaceFile(const std::string& path, const std::string& text);

}  // namespace sunmere::toolkit
