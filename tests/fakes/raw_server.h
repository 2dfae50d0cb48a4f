// A loopback TCP server that answers every connection with a scripted byte sequence, for
// faults a well-behaved HTTP server never produces (short bodies, resets, stalls, drips).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class RawServer {
 public:
  // Gets the connected socket after the request's headers have been read.
  using Script = std::function<void(int fd)>;

  explicit RawServer(Script script);
  ~RawServer();

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Helpers for scripts.
  static void send(int fd, const std::string& bytes);
  // Reads up to the end of a request's headers; empty when the client closed first.
  static std::string readRequest(int fd);
  static void resetConnection(int fd);  // an RST instead of a clean close

 private:
  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};
