// The preferences file's text and its safe replacement on disk.
#pragma once

#include <ctime>
#include <expected>
#include <functional>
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
// is a symbolic link the target is the file it leads to, and the link stays. Only a regular
// file or nothing is ever replaced: any other target fails with "TARGET: not a regular file"
// and is left as it was.
std::expected<void, std::string> replaceFile(const std::string& path, const std::string& text);

// Run by replaceFile after the new file is written and before it goes under the target's name,
// the moment another process can change what the name holds; tests set it to do that. None in
// the program.
void setBeforePlacing(std::function<void()> step);

// Renames the file to "PATH.REASON-YYYYMMDD-HHMMSS" beside it (with "-2", "-3" ... when that
// name is taken: an earlier one is never overwritten) and gives the new path; gives the empty
// text when nothing worth keeping is there (no file, or an empty one). Through a symbolic link
// it is the link's target that is kept aside, beside the target, and the link stays. Only a
// regular file is ever renamed: anything else fails as in replaceFile.
std::expected<std::string, std::string> keepAside(const std::string& path, const std::string& reason, std::time_t now);

// Removes the temporary files that replaceFile left for path (beside it, and beside its link
// target when that is a regular file or absent) in processes that no longer run.
void removeStaleTemporaryFiles(const std::string& path);

}  // namespace sunmere::toolkit
