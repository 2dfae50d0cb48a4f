/*
 * Reads a whole regular file into memory and refuses one above a byte limit. Type and size are
 * checked on the open descriptor rather than the path, so they describe the very file that is
 * read. The size only sets the first buffer; the loop checks the limit again.
 */
#include "system/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/file_descriptor.h"
#include "system/system_error.h"

namespace sunmere::system {
namespace {

FileReadError failure(const std::string& operation, const std::string& path, int code) {
  return {code, failedCall(operation + " " + path, code)};
}

}  // namespace

std::expected<std::string, FileReadError> readRegularFile(const std::string& path, size_t maxBytes) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return std::unexpected(failure("open", path, errno));
  int fd = file.get();
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(failure("stat", path, errno));
  // A directory opens read-only without error, so the failure is made here.
  if (S_ISDIR(status.st_mode)) return std::unexpected(failure("open", path, EISDIR));
  if (!S_ISREG(status.st_mode)) return std::unexpected(FileReadError{0, "read " + path + ": not a regular file"});
  auto tooLarge = [&] {
    return std::unexpected(FileReadError{0, "read " + path + ": larger than " + std::to_string(maxBytes) + " bytes"});
  };
  if (static_cast<uint64_t>(status.st_size) > maxBytes) return tooLarge();
  std::string text(static_cast<size_t>(status.st_size), '\0');
  size_t done = 0;
  // One byte past the limit tells a file that grew since the stat.
  for (;;) {
    // Even a full buffer needs room for the read that returns 0. With a limit of 10000, a
    // 6000-byte file grows its buffer to 10001, not 12000; an empty one starts at 4096.
    if (done == text.size()) text.resize(std::min(maxBytes + 1, std::max<size_t>(text.size() * 2, 4096)));
    ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(failure("read", path, errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
    if (done > maxBytes) return tooLarge();
  }
  text.resize(done);
  return text;
}

}  // namespace sunmere::system
