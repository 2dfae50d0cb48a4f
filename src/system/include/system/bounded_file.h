// Reading a small file that someone else controls: it may be a FIFO, a device or huge.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace sunmere::system {

// Far above any settings or preferences file a person writes.
inline constexpr size_t kMaxSettingsFileBytes = size_t{16} * 1024 * 1024;

struct FileReadError {
  int code = 0;  // the errno behind it, ENOENT when nothing is there, 0 for a limit of ours
  std::string text;
};

// The whole content of a regular file of at most maxBytes. Never blocks: a FIFO without a
// writer, a device or a directory fails at once.
std::expected<std::string, FileReadError> readRegularFile(const std::string& path, size_t maxBytes);

}  // namespace sunmere::system
