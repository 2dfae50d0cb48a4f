// The sockets libcurl opened for one transport and has not closed yet. libcurl tells a transfer
// its socket only after the transfer has ended; with this, a transfer finds the socket it made or,
// on a connection taken from the cache, the one with its local port, to read the TCP state.
#pragma once

#include <curl/curl.h>

#include <mutex>
#include <optional>
#include <vector>

namespace sunmere::reddit {

class SocketRegistry {
 public:
  // CURLOPT_OPENSOCKETFUNCTION and CURLOPT_CLOSESOCKETFUNCTION, with the registry as their data.
  static curl_socket_t openSocket(void* registry, curlsocktype purpose, curl_sockaddr* address);
  static int closeSocket(void* registry, curl_socket_t socket);

  bool isOpen(curl_socket_t socket) const;
  std::optional<curl_socket_t> withLocalPort(int port) const;

 private:
  mutable std::mutex mutex_;
  std::vector<curl_socket_t> open_;
};

}  // namespace sunmere::reddit
