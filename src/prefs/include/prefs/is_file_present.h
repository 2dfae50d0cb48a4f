#pragma once

#include <chrono>
#include <string>

namespace sunmere::prefs {

inline constexpr std::chrono::milliseconds kMissingFileWait{10'000};

// True only when the file's status can be read. When nothing exists at the path it
// waits before answering.
bool isFilePresent(const std::string& path, std::chrono::milliseconds missingWait = kMissingFileWait);

}  // namespace sunmere::prefs
