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

// What bounds a request, who watches each limit, and the failure when one is crossed (its text
// starts "GET URL: " and it names the hop's host). The socket is watched for its TCP state and
// its received bytes, which libcurl does not report in time; headers count over every response
// of a request, trailers included.
//
// | limit              | default | watched by             | crossed: the failure's kind and reason                   |
// |--------------------|---------|------------------------|----------------------------------------------------------|
// | connect            | 30 s    | libcurl, each hop      | Timeout, libcurl's text                                  |
// | tlsHandshake       | 10 s    | watchTransfer, socket  | Timeout, "TLS handshake timeout"                         |
// | wholeRequest       | 120 s   | Request, over all hops | Timeout, "request not finished within 120 s"             |
// | stalled            | 30 s    | watchTransfer, socket  | Timeout, "no data received for 30 s"                     |
// | maxBodyBytes       | 8 MiB   | collectBody, decoded   | UnexpectedAnswer, "response body exceeds 8388608 bytes"  |
// | maxHeaderBytes     | 256 KiB | collectHeader          | UnexpectedAnswer, "response headers exceed 262144 bytes" |
// | maxRedirects       | 10      | Request::send          | RedirectLoop, "stopped after 10 redirects"               |
// | idleConnection     | 90 s    | libcurl's cache        | the connection is closed; no failure                     |
// | maxIdleConnections | 100     | libcurl's cache        | the oldest idle one is closed; no failure                |
//
// Fixed beside these: at most five content codings (BodyDecoder: "too many content encodings")
// and, in the client, at most 4 KiB of a body quoted in a failure (boundedForFailure).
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
  size_t maxHeaderBytes = size_t{256} * 1024;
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
  // Gives back the room the calling thread kept for its next response.
  static void releaseSpareBody();

 private:
  ConnectionPool& pool() const;
  TransportLimits limits_;
  mutable std::once_flag poolMade_;
  mutable std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace sunmere::reddit
