/*
 * Keeps a list, under one mutex, of the sockets that libcurl has opened through openSocket and not
 * yet closed through closeSocket. Both lookups search that list alone.
 */
#include "reddit/details/socket_registry.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace sunmere::reddit {
namespace {

// The -1 matches no real port, so withLocalPort passes over a socket that is not IP or cannot be
// asked.
int localPortOf(curl_socket_t socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return -1;
}

}  // namespace

curl_socket_t SocketRegistry::openSocket(void* registry, curlsocktype, curl_sockaddr* address) {
  // Close-on-exec: the browser opener started later must not hold the connection.
  curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket == CURL_SOCKET_BAD) return socket;
  auto* self = static_cast<SocketRegistry*>(registry);
  std::lock_guard lock(self->mutex_);
  self->open_.push_back(socket);
  return socket;
}

int SocketRegistry::closeSocket(void* registry, curl_socket_t socket) {
  auto* self = static_cast<SocketRegistry*>(registry);
  {
    std::lock_guard lock(self->mutex_);
    // Taken off the list before the close: once closed, the number can go to a new socket on
    // another thread, whose entry a later erase would remove.
    std::erase(self->open_, socket);
  }
  return ::close(socket);
}

bool SocketRegistry::isOpen(curl_socket_t socket) const {
  std::lock_guard lock(mutex_);
  return std::find(open_.begin(), open_.end(), socket) != open_.end();
}

std::optional<curl_socket_t> SocketRegistry::withLocalPort(int port) const {
  std::lock_guard lock(mutex_);
  // The lock is held while the kernel is asked, so closeSocket cannot close a listed socket
  // midway.
  for (curl_socket_t socket : open_)
    if (localPortOf(socket) == port) return socket;
  return std::nullopt;
}

}  // namespace sunmere::reddit
