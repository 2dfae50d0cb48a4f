/*
 * Keeps idle curl easy handles for reuse, along with a share object for connections, DNS results
 * and TLS sessions. The share's callbacks and each lent handle's HandleReturn hold the pool's
 * address, so the pool must stay in place and outlive the handles it lends.
 */
#include "reddit/details/connection_pool.h"

#include "reddit/curl_library.h"

namespace sunmere::reddit {

ConnectionPool::ConnectionPool() : share_(curlLibrary().shareInit()) {
  const CurlLibrary& api = curlLibrary();
  api.shareSetopt(
      share_, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<ConnectionPool*>(user)->locks_[data].lock();
      });
  api.shareSetopt(
      share_, CURLSHOPT_UNLOCKFUNC,
      +[](CURL*, curl_lock_data data, void* user) { static_cast<ConnectionPool*>(user)->locks_[data].unlock(); });
  api.shareSetopt(share_, CURLSHOPT_USERDATA, this);
  api.shareSetopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  api.shareSetopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  api.shareSetopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

ConnectionPool::~ConnectionPool() {
  // Handles go first: libcurl refuses to clean up a share that easy handles still use.
  for (CURL* curl : idle_) curlLibrary().easyCleanup(curl);
  curlLibrary().shareCleanup(share_);
}

ConnectionPool::Handle ConnectionPool::takeHandle() {
  std::lock_guard lock(idleMutex_);
  if (idle_.empty()) return Handle(curlLibrary().easyInit(), HandleReturn{this});
  CURL* curl = idle_.back();
  idle_.pop_back();
  return Handle(curl, HandleReturn{this});
}

void ConnectionPool::giveBack(CURL* curl) {
  // Its options point at the finished request's buffers and header lists.
  curlLibrary().easyReset(curl);
  // Locked only after the reset: once the handle is in the list, another thread may take it.
  std::lock_guard lock(idleMutex_);
  idle_.push_back(curl);
}

}  // namespace sunmere::reddit
