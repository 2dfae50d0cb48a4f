/*
 * Closes descriptors at most once each, and wraps write and poll in loops that outlast interrupted
 * calls.
 */
#include "system/file_descriptor.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace sunmere::system {

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool FileDescriptor::close() {
  if (fd_ < 0) return true;
  // Emptied before the call, so that even after a failed close the destructor won't close the
  // number again.
  return ::close(std::exchange(fd_, -1)) == 0;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool waitUntilReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Rounded up: 0.3 ms left becomes a 1 ms poll, where truncation to 0 would give up early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{fd, events, 0};
    int n = ::poll(&ready, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace sunmere::system
