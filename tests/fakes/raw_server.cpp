/*
 * One thread accepts connections and gives each its own thread, which reads the request headers,
 * runs the script on the socket and closes it. A stalled script therefore does not hold up other
 * connections, but the destructor waits for it to return.
 */
#include "fakes/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

RawServer::RawServer(Script script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // A test that cannot have its server fails here, with the reason, not later on port 0.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::system_error(errno, std::generic_category(), "raw server on loopback");
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] {
    for (;;) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      connections_.emplace_back([this, fd] {
        readRequest(fd);
        if (!stopping_) script_(fd);
        ::close(fd);
      });
    }
  });
}

RawServer::~RawServer() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
  // Joined first: only this thread appends to connections_, so the loop below walks a list that no
  // longer changes.
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
}

std::string RawServer::readRequest(int fd) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    request.append(buffer, static_cast<size_t>(n));
  }
  return request;
}

void RawServer::send(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void RawServer::resetConnection(int fd) {
  // Linger on with zero seconds: the reset goes out at the close after the script returns, and
  // unsent data is dropped.
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}
