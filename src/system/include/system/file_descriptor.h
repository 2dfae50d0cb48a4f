// A file descriptor that closes itself, writing all of a text to one, and waiting for one to be
// ready.
#pragma once

#include <chrono>
#include <string_view>
#include <utility>

namespace sunmere::system {

// Owns one descriptor (or none, -1) and closes it once.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the one held and holds fd instead.
  void reset(int fd = -1);
  // Closes it now and tells whether that worked (a failed close can mean lost data).
  bool close();

 private:
  int fd_ = -1;
};

// Writes all of text, also across short writes and interrupted calls; false on an error
// (errno tells which).
bool writeAll(int fd, std::string_view text);

// Waits until fd is ready for the poll events asked for, across interrupted calls; false once
// the deadline has passed, or when poll fails.
bool waitUntilReady(int fd, short events, std::chrono::steady_clock::time_point deadline);

}  // namespace sunmere::system
