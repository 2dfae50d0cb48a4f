// The connection cache, shared by every request of a transport on any thread, and the handles
// of finished requests: a new handle and its buffers were faulted in afresh each time.
#pragma once

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "reddit/details/socket_registry.h"

namespace sunmere::reddit {

class ConnectionPool {
 public:
  struct HandleReturn {
    ConnectionPool* pool;
    void operator()(CURL* curl) const { pool->giveBack(curl); }
  };
  using Handle = std::unique_ptr<CURL, HandleReturn>;

  ConnectionPool();
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Comes back reset, as new, when the holder lets go of it.
  Handle takeHandle();
  CURLSH* share() const { return share_; }
  SocketRegistry& sockets() { return sockets_; }

 private:
  void giveBack(CURL* curl);

  SocketRegistry sockets_;  // outlives the connections: the share closes them first
  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  std::mutex idleMutex_;
  std::vector<CURL*> idle_;
};

}  // namespace sunmere::reddit
