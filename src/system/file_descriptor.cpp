/*
 * Closes owned descriptors and writes texts out in full.
 */
#include "system/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace sunmere::system {

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool FileDescriptor::close() {
  if (fd_ < 0) return true;
  // The field becomes -1 before the result is known, so the destructor won't close the same number
  // again after a failure.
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

}  // namespace sunmere::system
