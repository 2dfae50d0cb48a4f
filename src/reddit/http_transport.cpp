#include "reddit/http_transport.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

#include "log/address_redaction.h"
#include "reddit/body_decoder.h"
#include "reddit/curl_library.h"
#include "reddit/curl_url.h"
#include "reddit/failure_body.h"
#include "reddit/socket_registry.h"
#include "reddit/trust_store.h"

namespace sunmere::reddit {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

struct Transfer {
  const CurlLibrary* api;  // looked up once, not in every callback
  CURL* curl;
  const TransportLimits* limits;
  size_t* headerBytes;  // of every response of the request, trailers included
  HttpResponse response{};
  std::optional<BodyDecoder> decoder{};  // chosen at the first body bytes
  std::string bodyFailure{};
  bool bodyTooLarge = false;
  bool headersTooLarge = false;
  bool tlsTooSlow = false;
  bool stalled = false;
  SocketRegistry* sockets;
  std::vector<curl_socket_t> ownSockets{};  // made for this transfer, or found by its local port
  int localPort = 0;                        // known once connected, also on a connection taken from the cache
  curl_off_t received = 0;
  curl_off_t lastReceived = 0;  // microseconds into the transfer
};

// Every Content-Encoding field of the response, in the order applied.
std::string contentEncodings(const HttpResponse& response) {
  std::string all;
  for (const auto& [name, value] : response.headers)
    if (equalsIgnoringCase(name, "Content-Encoding")) all += (all.empty() ? "" : ",") + value;
  return all;
}

size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  transfer->received += static_cast<curl_off_t>(bytes);
  auto& body = transfer->response.body;
  if (!transfer->decoder) {
    std::string encodings = contentEncodings(transfer->response);
    auto decoder = BodyDecoder::forEncodings(encodings);
    if (!decoder) {
      transfer->bodyFailure = decoder.error();
      return 0;
    }
    transfer->decoder = std::move(*decoder);
    // One allocation for the announced length (within the cap) instead of regrowing and copying.
    curl_off_t announced = -1;
    transfer->api->easyGetinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (encodings.empty() && announced > 0 && static_cast<uint64_t>(announced) <= transfer->limits->maxBodyBytes)
      body.reserve(static_cast<size_t>(announced));
  }
  auto decoded = transfer->decoder->decode(std::string_view(data, bytes), body, transfer->limits->maxBodyBytes);
  if (!decoded) {
    if (decoded.error().empty()) transfer->bodyTooLarge = true;
    else transfer->bodyFailure = decoded.error();
    return 0;
  }
  return bytes;
}

size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->received += static_cast<curl_off_t>(size * count);
  *transfer->headerBytes += size * count;
  if (*transfer->headerBytes > transfer->limits->maxHeaderBytes) {
    transfer->headersTooLarge = true;
    return 0;
  }
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) transfer->response.headers.clear();  // a new response (after 100 Continue)
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    auto trim = [](std::string_view text) {
      while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
      while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
      return std::string(text);
    };
    transfer->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

// libcurl has no limit of its own for the TLS handshake alone (and reports the connect time
// only once the handshake is done), and its low-speed limit averages over several seconds and
// counts body bytes only: the progress callback watches both precisely, on the socket itself.
struct TransferWatch {
  Transfer* transfer;
  curl_off_t handshakeLimit;  // microseconds
  curl_off_t stallLimit;
  curl_off_t receivedBefore = -1;
  uint64_t wireBefore = 0;
  curl_off_t establishedAt = -1;  // when the TCP connection was first seen up
};

constexpr int kTcpEstablished = 1;

struct SocketState {
  bool established = false;
  uint64_t bytesReceived = 0;  // every byte from the peer: TLS records and header bytes too
};

int rememberSocket(void* user, curl_socket_t socket, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Transfer*>(user)->ownSockets.push_back(socket);
  return CURL_SOCKOPT_OK;
}

int rememberLocalPort(void* user, char*, char*, int, int localPort) {
  static_cast<Transfer*>(user)->localPort = localPort;
  return CURL_PREREQFUNC_OK;
}

// The newest socket of the transfer still open (several race when a name has more addresses).
SocketState socketState(Transfer& transfer) {
  if (transfer.localPort > 0 && transfer.ownSockets.empty()) {
    if (auto found = transfer.sockets->withLocalPort(transfer.localPort)) transfer.ownSockets.push_back(*found);
  }
  for (auto socket = transfer.ownSockets.rbegin(); socket != transfer.ownSockets.rend(); ++socket) {
    if (!transfer.sockets->isOpen(*socket)) continue;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(*socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) continue;
    return {info.tcpi_state == kTcpEstablished, info.tcpi_bytes_received};
  }
  return {};
}

int watchTransfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* watch = static_cast<TransferWatch*>(user);
  Transfer& transfer = *watch->transfer;
  curl_off_t secured = 0, elapsed = 0;
  transfer.api->easyGetinfo(transfer.curl, CURLINFO_APPCONNECT_TIME_T, &secured);
  transfer.api->easyGetinfo(transfer.curl, CURLINFO_TOTAL_TIME_T, &elapsed);
  char* scheme = nullptr;
  transfer.api->easyGetinfo(transfer.curl, CURLINFO_SCHEME, &scheme);
  bool tls = scheme && equalsIgnoringCase(scheme, "https");
  bool handshaking = tls && secured == 0;
  // While bytes reach the callbacks the socket need not be asked.
  bool quiet = transfer.received == watch->receivedBefore;
  SocketState socket = handshaking || quiet ? socketState(transfer) : SocketState{};
  if (socket.established && watch->establishedAt < 0) watch->establishedAt = elapsed;
  if (handshaking && watch->establishedAt >= 0 && elapsed - watch->establishedAt > watch->handshakeLimit) {
    transfer.tlsTooSlow = true;
    return 1;
  }
  bool wireMoved = socket.bytesReceived != 0 && socket.bytesReceived != watch->wireBefore;
  if (socket.bytesReceived != 0) watch->wireBefore = socket.bytesReceived;
  if (!quiet || wireMoved) {
    watch->receivedBefore = transfer.received;
    transfer.lastReceived = elapsed;
  } else if (elapsed - transfer.lastReceived > watch->stallLimit) {
    transfer.stalled = true;
    return 1;
  }
  return 0;
}

bool isDecimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string schemeOf(const std::string& url) { return url.substr(0, url.find(':')); }

// A body the caller is done with, kept with its room for the thread's next response: a fresh
// buffer of a page's size is faulted in page by page, and grown by copying when compressed.
constexpr size_t kSpareBodyRoom = 1024 * 1024;

std::string& spareBody() {
  thread_local std::string spare;
  return spare;
}

std::string takeSpareBody() {
  std::string body = std::exchange(spareBody(), {});
  body.clear();
  return body;
}

// libcurl names a proxy it cannot use in single quotes, as the environment gave it, password and
// all.
std::string redactQuotedAddresses(std::string_view message) {
  std::string out;
  for (size_t start = 0, part = 0; start <= message.size(); ++part) {
    size_t end = std::min(message.find('\'', start), message.size());
    std::string_view text = message.substr(start, end - start);
    out += part % 2 ? log::redactAddress(text) : std::string(text);
    if (end < message.size()) out += '\'';
    start = end + 1;
  }
  return out;
}

std::string hostOf(const std::string& url) {
  CurlUrl parsed;
  if (!parsed.set(CURLUPART_URL, url.c_str())) return {};
  return parsed.get(CURLUPART_HOST).value_or("");
}

// What a failed transfer means for a person; the codes that tell nothing more are unexplained.
FailureKind failureKindOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return FailureKind::NameNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return FailureKind::NoConnection;
    case CURLE_OPERATION_TIMEDOUT: return FailureKind::Timeout;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return FailureKind::ConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // also a status line of an HTTP version it does not speak
    case CURLE_BAD_CONTENT_ENCODING: return FailureKind::UnexpectedAnswer;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT: return FailureKind::Tls;
    default: return FailureKind::Unexplained;
  }
}

std::optional<std::string> resolveLocation(const std::string& base, const std::string& location) {
  CurlUrl url;
  if (!url.set(CURLUPART_URL, base.c_str()) || !url.set(CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME))
    return std::nullopt;
  return url.get(CURLUPART_URL);
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return std::nullopt;
}

// The connection cache, shared by every request of the transport on any thread, and the
// handles of finished requests: a new handle and its buffers were faulted in afresh each time.
struct HttpTransport::Shared {
  SocketRegistry sockets;  // outlives the connections: the share closes them first
  CURLSH* share = curlLibrary().shareInit();
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::mutex idleMutex;
  std::vector<CURL*> idle;

  CURL* takeHandle() {
    std::lock_guard lock(idleMutex);
    if (idle.empty()) return curlLibrary().easyInit();
    CURL* curl = idle.back();
    idle.pop_back();
    return curl;
  }
  void giveBack(CURL* curl) {
    if (!curl) return;
    // Its options point at the finished request's buffers and header lists.
    curlLibrary().easyReset(curl);
    std::lock_guard lock(idleMutex);
    idle.push_back(curl);
  }

  Shared() {
    const CurlLibrary& api = curlLibrary();
    api.shareSetopt(
        share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
          static_cast<Shared*>(user)->locks[data].lock();
        });
    api.shareSetopt(
        share, CURLSHOPT_UNLOCKFUNC,
        +[](CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->locks[data].unlock(); });
    api.shareSetopt(share, CURLSHOPT_USERDATA, this);
    api.shareSetopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    api.shareSetopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    api.shareSetopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Shared() {
    for (CURL* curl : idle) curlLibrary().easyCleanup(curl);
    curlLibrary().shareCleanup(share);
  }
};

void HttpTransport::recycleBody(std::string&& body) {
  if (body.capacity() > kSpareBodyRoom || body.capacity() <= spareBody().capacity()) return;
  spareBody() = std::move(body);
}

HttpTransport::HttpTransport(TransportLimits limits) : limits_(std::move(limits)) {}

HttpTransport::~HttpTransport() = default;

// Made at the first request: making it needs libcurl loaded.
HttpTransport::Shared& HttpTransport::shared() const {
  std::call_once(sharedMade_, [this] { shared_ = std::make_unique<Shared>(); });
  return *shared_;
}

std::expected<HttpResponse, Failure> HttpTransport::get(const std::string& firstUrl,
                                                        const std::vector<std::string>& headers,
                                                        const std::string& userAgent) const {
  const CurlLibrary& api = curlLibrary();
  std::string url = firstUrl;
  auto failure = [&](FailureKind kind, const std::string& reason) {
    return std::unexpected(
        Failure{"GET " + log::redactAddress(url) + ": " + reason, kind, 0, std::nullopt, hostOf(url)});
  };
  curl_slist* headerList = nullptr;
  for (const auto& header : headers) headerList = api.slistAppend(headerList, header.c_str());
  Shared& pool = shared();
  CURL* curl = pool.takeHandle();
  // Each hop resets the handle, so the next request finds it as new.
  std::unique_ptr<CURL, std::function<void(CURL*)>> curlOwner(curl, [&pool](CURL* used) { pool.giveBack(used); });
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerOwner(headerList, api.slistFreeAll);
  curl_slist* connectTo = nullptr;
  for (const auto& entry : limits_.connectTo) connectTo = api.slistAppend(connectTo, entry.c_str());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> connectToOwner(connectTo, api.slistFreeAll);
  std::optional<TrustStore> trust;  // read at the first hop that needs it

  // The whole-request limit covers every hop together.
  const auto deadline = std::chrono::steady_clock::now() + limits_.wholeRequest;
  auto wholeRequestOver = [&] {
    return failure(FailureKind::Timeout,
                   "request not finished within " + std::to_string(limits_.wholeRequest.count()) + " s");
  };
  size_t headerBytes = 0;
  for (int redirects = 0;; ++redirects) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return wholeRequestOver();
    Transfer transfer{
        .api = &api, .curl = curl, .limits = &limits_, .headerBytes = &headerBytes, .sockets = &pool.sockets};
    transfer.response.body = takeSpareBody();
    char errorText[CURL_ERROR_SIZE] = "";
    api.easyReset(curl);
    api.easySetopt(curl, CURLOPT_URL, url.c_str());
    api.easySetopt(curl, CURLOPT_HTTPGET, 1L);
    api.easySetopt(curl, CURLOPT_HTTPHEADER, headerList);
    api.easySetopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    api.easySetopt(curl, CURLOPT_SHARE, pool.share);
    api.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Decoded here, where a compressed stream cut short shows.
    api.easySetopt(curl, CURLOPT_ACCEPT_ENCODING, kAcceptedEncodings);
    api.easySetopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    api.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits_.caFile.empty()) {
      api.easySetopt(curl, CURLOPT_CAINFO, limits_.caFile.c_str());
    } else if (equalsIgnoringCase(schemeOf(url), "https")) {
      if (!trust) {
        auto chosen = systemTrustStore();
        if (!chosen) return failure(FailureKind::Tls, chosen.error());
        trust = std::move(*chosen);
      }
      auto orNull = [](const std::string& path) { return path.empty() ? nullptr : path.c_str(); };
      api.easySetopt(curl, CURLOPT_CAINFO, orNull(trust->file));
      api.easySetopt(curl, CURLOPT_CAPATH, orNull(trust->folder));
      if (!trust->bundle.empty()) {
        curl_blob bundle{trust->bundle.data(), trust->bundle.size(), CURL_BLOB_COPY};
        api.easySetopt(curl, CURLOPT_CAINFO_BLOB, &bundle);
      }
    }
    if (connectTo) api.easySetopt(curl, CURLOPT_CONNECT_TO, connectTo);
    api.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits_.connect.count()));
    api.easySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    api.easySetopt(curl, CURLOPT_MAXAGE_CONN, static_cast<long>(limits_.idleConnection.count()));
    api.easySetopt(curl, CURLOPT_MAXCONNECTS, limits_.maxIdleConnections);
    api.easySetopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    api.easySetopt(curl, CURLOPT_WRITEDATA, &transfer);
    api.easySetopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    api.easySetopt(curl, CURLOPT_HEADERDATA, &transfer);
    api.easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
    api.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    api.easySetopt(curl, CURLOPT_OPENSOCKETFUNCTION, SocketRegistry::openSocket);
    api.easySetopt(curl, CURLOPT_OPENSOCKETDATA, &pool.sockets);
    api.easySetopt(curl, CURLOPT_CLOSESOCKETFUNCTION, SocketRegistry::closeSocket);
    api.easySetopt(curl, CURLOPT_CLOSESOCKETDATA, &pool.sockets);
    api.easySetopt(curl, CURLOPT_SOCKOPTFUNCTION, rememberSocket);
    api.easySetopt(curl, CURLOPT_SOCKOPTDATA, &transfer);
    api.easySetopt(curl, CURLOPT_PREREQFUNCTION, rememberLocalPort);
    api.easySetopt(curl, CURLOPT_PREREQDATA, &transfer);
    using std::chrono::microseconds;
    TransferWatch watch{&transfer, std::chrono::duration_cast<microseconds>(limits_.tlsHandshake).count(),
                        std::chrono::duration_cast<microseconds>(limits_.stalled).count()};
    api.easySetopt(curl, CURLOPT_XFERINFODATA, &watch);
    api.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, watchTransfer);

    CURLcode code = api.easyPerform(curl);
    if (code != CURLE_OK) {
      if (transfer.bodyTooLarge)
        return failure(FailureKind::UnexpectedAnswer,
                       "response body exceeds " + std::to_string(limits_.maxBodyBytes) + " bytes");
      if (!transfer.bodyFailure.empty()) return failure(FailureKind::UnexpectedAnswer, transfer.bodyFailure);
      if (transfer.headersTooLarge)
        return failure(FailureKind::UnexpectedAnswer,
                       "response headers exceed " + std::to_string(limits_.maxHeaderBytes) + " bytes");
      // libcurl's clock may end the hop a little before ours reaches the deadline.
      if (code == CURLE_OPERATION_TIMEDOUT &&
          deadline - std::chrono::steady_clock::now() < std::chrono::milliseconds(100))
        return wholeRequestOver();
      if (transfer.tlsTooSlow) return failure(FailureKind::Timeout, "TLS handshake timeout");
      if (transfer.stalled)
        return failure(FailureKind::Timeout, "no data received for " + std::to_string(limits_.stalled.count()) + " s");
      return failure(failureKindOf(code), redactQuotedAddresses(*errorText ? errorText : api.easyStrerror(code)));
    }
    if (transfer.decoder) {
      if (auto finished = transfer.decoder->finish(); !finished)
        return failure(FailureKind::UnexpectedAnswer, finished.error());
    }
    // libcurl reads "12abc" as 12 and would hand on a body cut short.
    if (auto length = transfer.response.header("Content-Length"); length && !isDecimal(*length))
      return failure(FailureKind::UnexpectedAnswer, "invalid Content-Length: " + boundedForFailure(*length));
    api.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    transfer.response.url = url;
    long status = transfer.response.status;
    auto location = transfer.response.header("Location");
    bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && location;
    if (!redirect) return std::move(transfer.response);
    if (redirects == limits_.maxRedirects)
      return failure(FailureKind::RedirectLoop, "stopped after " + std::to_string(limits_.maxRedirects) + " redirects");
    auto next = resolveLocation(url, *location);
    if (!next)
      return failure(FailureKind::UnexpectedAnswer,
                     "invalid redirect location " + boundedForFailure(log::redactAddress(*location)));
    std::string nextScheme = schemeOf(*next);
    if (!equalsIgnoringCase(nextScheme, "http") && !equalsIgnoringCase(nextScheme, "https"))
      return failure(FailureKind::Unexplained, "refusing redirect to " + boundedForFailure(log::redactAddress(*next)) +
                                                   ": only http and https are followed");
    if (equalsIgnoringCase(schemeOf(url), "https") && equalsIgnoringCase(nextScheme, "http"))
      return failure(FailureKind::Unexplained,
                     "refusing redirect from https to plain http: " + boundedForFailure(log::redactAddress(*next)));
    url = *next;
  }
}

}  // namespace sunmere::reddit
