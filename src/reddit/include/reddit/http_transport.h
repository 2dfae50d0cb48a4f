// GET over libcurl: TLS, compression, the environment's proxy, redirects checked here.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "reddit/failure.h"

namespace sunmere::reddit {

class ConnectionPool;

struct TransportLimits {
  std::chrono::seconds connect{30};
  std::chrono::seconds tlsHandshake{10};
  std::chrono::seconds wholeRequest{120};
  // Fails a transfer that receives nothing for this long.
  std::chrono::seconds stalled{30};
  // Decoded. A real page of 100 posts is some 700 KB and the flow asks for 20; a page at this cap
  // holds a third of a million of the smallest posts, which the flow decodes and logs in well
  // under the memory a desktop program may take.
  size_t maxBodyBytes = size_t{8} * 1024 * 1024;
  size_t maxHeaderBytes = size_t{256} * 1024;  // every response of a request, trailers included
  int maxRedirects = 10;
  std::chrono::seconds idleConnection{90};
  long maxIdleConnections = 100;
  // Only for tests: a CA bundle, and "HOST:PORT:CONNECT-HOST:CONNECT-PORT" overrides.
  std::string caFile;
  std::vector<std::string> connectTo;
};

struct HttpResponse {
  long status = 0;
  std::string url;  // of the last request, after redirects
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Case-insensitive; the first header of that name.
  std::optional<std::string> header(std::string_view name) const;
};

class HttpTransport {
 public:
  explicit HttpTransport(TransportLimits limits = {});
  ~HttpTransport();

  // A failure's text reads "GET URL: reason"; it names the host of the hop that failed.
  std::expected<HttpResponse, Failure> get(const std::string& url, const std::vector<std::string>& headers,
                                           const std::string& userAgent) const;
  // Hands back a response body that is no longer needed: the calling thread's next response
  // is written into its room (up to 1 MiB of it).
  static void recycleBody(std::string&& body);

 private:
  ConnectionPool& pool() const;
  TransportLimits limits_;
  mutable std::once_flag poolMade_;
  mutable std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace sunmere::reddit
