/*
 * Holds the callbacks libcurl runs while a response arrives, all working on one Transfer. Header
 * lines fill the response, the first body bytes choose a decoder from those headers, and a
 * progress callback compares byte counts and socket state with the time limits. A callback that
 * stops the transfer first leaves a flag or text saying why, since libcurl itself only learns that
 * it was stopped.
 */
#include "reddit/details/transfer.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "log/ascii_case.h"

namespace sunmere::reddit {
namespace {

// Every Content-Encoding field of the response, in the order applied.
std::string contentEncodings(const HttpResponse& response) {
  // Several fields join as one list: "gzip" and then "br" give "gzip,br".
  std::string all;
  for (const auto& [name, value] : response.headers)
    if (log::equalsIgnoringCase(name, "Content-Encoding")) all += (all.empty() ? "" : ",") + value;
  return all;
}

// libcurl aborts the transfer when the result differs from the bytes it handed over, so returning
// 0 is how a failure stops it.
size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  // Counted before decoding, so data that decodes to nothing yet still shows watchTransfer that
  // the peer is sending.
  transfer->received += static_cast<curl_off_t>(bytes);
  auto& body = transfer->response.body;
  // Made on the first body bytes, when the headers that name the encodings have arrived.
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
    transfer->api.easyGetinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // With an encoding, the announced length is that of the encoded bytes and says nothing about
    // the decoded size. It stays -1 when the length is unknown.
    if (encodings.empty() && announced > 0 && static_cast<uint64_t>(announced) <= transfer->limits.maxBodyBytes)
      body.reserve(static_cast<size_t>(announced));
  }
  auto decoded = transfer->decoder->decode(std::string_view(data, bytes), body, transfer->limits.maxBodyBytes);
  if (!decoded) {
    // An empty error text is the decoder's sign that the size cap was crossed; other errors carry
    // their reason.
    if (decoded.error().empty()) transfer->bodyTooLarge = true;
    else transfer->bodyFailure = decoded.error();
    return 0;
  }
  return bytes;
}

// Called for each header line, including the status line and the blank line at the end, which
// normally have no colon and are not stored.
size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->received += static_cast<curl_off_t>(size * count);
  // Added before the clearing below and not reset there, so headers of interim responses use up
  // the same allowance.
  transfer->headerBytes += size * count;
  if (transfer->headerBytes > transfer->limits.maxHeaderBytes) {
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

constexpr int kTcpEstablished = 1;

struct SocketState {
  bool established = false;
  uint64_t bytesReceived = 0;  // every byte from the peer: TLS records and header bytes too
};

// libcurl calls this for a newly created socket before connecting it. A reused connection does not
// come through here, which leaves ownSockets empty.
int rememberSocket(void* user, curl_socket_t socket, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Transfer*>(user)->ownSockets.push_back(socket);
  return CURL_SOCKOPT_OK;
}

// Runs once the connection is ready and before the request is sent, for reused connections too;
// the port lets socketState find a socket that rememberSocket did not see.
int rememberLocalPort(void* user, char*, char*, int, int localPort) {
  static_cast<Transfer*>(user)->localPort = localPort;
  return CURL_PREREQFUNC_OK;
}

// The newest socket of the transfer still open (several race when a name has more addresses).
SocketState socketState(Transfer& transfer) {
  // The socket found is stored, so later calls skip the lookup.
  if (transfer.localPort > 0 && transfer.ownSockets.empty()) {
    if (auto found = transfer.sockets.withLocalPort(transfer.localPort)) transfer.ownSockets.push_back(*found);
  }
  for (auto socket = transfer.ownSockets.rbegin(); socket != transfer.ownSockets.rend(); ++socket) {
    // Sockets that lost the race are closed, and their numbers must not be queried.
    if (!transfer.sockets.isOpen(*socket)) continue;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(*socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) continue;
    return {info.tcpi_state == kTcpEstablished, info.tcpi_bytes_received};
  }
  // No usable socket reads as not established with 0 bytes, which watchTransfer takes as no news.
  return {};
}

curl_off_t microsecondsOf(std::chrono::seconds span) {
  return std::chrono::duration_cast<std::chrono::microseconds>(span).count();
}

// libcurl has no limit of its own for the TLS handshake alone (and reports the connect time
// only once the handshake is done), and its low-speed limit averages over several seconds and
// counts body bytes only: the progress callback watches both precisely, on the socket itself.
int watchTransfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A result other than 0 makes libcurl abort the transfer.
  auto& transfer = *static_cast<Transfer*>(user);
  curl_off_t secured = 0;
  curl_off_t elapsed = 0;
  transfer.api.easyGetinfo(transfer.curl, CURLINFO_APPCONNECT_TIME_T, &secured);
  transfer.api.easyGetinfo(transfer.curl, CURLINFO_TOTAL_TIME_T, &elapsed);
  char* scheme = nullptr;
  transfer.api.easyGetinfo(transfer.curl, CURLINFO_SCHEME, &scheme);
  bool tls = scheme && log::equalsIgnoringCase(scheme, "https");
  // libcurl reports 0 here until the handshake is complete.
  bool handshaking = tls && secured == 0;
  // While bytes reach the callbacks the socket need not be asked.
  bool quiet = transfer.received == transfer.receivedBefore;
  SocketState socket = handshaking || quiet ? socketState(transfer) : SocketState{};
  // Set only once, at the first call that sees the connection up, so the handshake limit leaves
  // out the time spent on lookup and connecting. Seen at 2 s with a limit of 10 s, the handshake
  // fails once elapsed passes 12 s.
  if (socket.established && transfer.establishedAt < 0) transfer.establishedAt = elapsed;
  if (handshaking && transfer.establishedAt >= 0 &&
      elapsed - transfer.establishedAt > microsecondsOf(transfer.limits.tlsHandshake)) {
    transfer.tlsTooSlow = true;
    return 1;
  }
  // Zero also means the socket was not asked, so it neither counts as movement nor replaces the
  // last known count.
  bool wireMoved = socket.bytesReceived != 0 && socket.bytesReceived != transfer.wireBefore;
  if (socket.bytesReceived != 0) transfer.wireBefore = socket.bytesReceived;
  // Either sign of life restarts the stall clock: bytes given to the callbacks, or bytes on the
  // socket that libcurl has not passed on yet. Last data at 5 s with a limit of 30 s stops the
  // transfer once elapsed passes 35 s.
  if (!quiet || wireMoved) {
    transfer.receivedBefore = transfer.received;
    transfer.lastReceived = elapsed;
  } else if (elapsed - transfer.lastReceived > microsecondsOf(transfer.limits.stalled)) {
    transfer.stalled = true;
    return 1;
  }
  return 0;
}

}  // namespace

Transfer::Transfer(const CurlLibrary& library, CURL* handle, const TransportLimits& requestLimits,
                   size_t& requestHeaderBytes, SocketRegistry& registry)
    : api(library), curl(handle), limits(requestLimits), headerBytes(requestHeaderBytes), sockets(registry) {}

// Must run before the transfer starts. libcurl keeps plain pointers to this object and its error
// buffer, so the Transfer must neither move nor go away while the handle is running.
void Transfer::attach() {
  void* self = this;
  api.easySetopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  api.easySetopt(curl, CURLOPT_WRITEDATA, self);
  api.easySetopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
  api.easySetopt(curl, CURLOPT_HEADERDATA, self);
  api.easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
  // Progress reporting is off by default, and watchTransfer would then not be called.
  api.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
  api.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, watchTransfer);
  api.easySetopt(curl, CURLOPT_XFERINFODATA, self);
  api.easySetopt(curl, CURLOPT_OPENSOCKETFUNCTION, SocketRegistry::openSocket);
  api.easySetopt(curl, CURLOPT_OPENSOCKETDATA, &sockets);
  // Given the registry and not this Transfer, because a cached connection can be closed after the
  // transfer that opened it has ended.
  api.easySetopt(curl, CURLOPT_CLOSESOCKETFUNCTION, SocketRegistry::closeSocket);
  api.easySetopt(curl, CURLOPT_CLOSESOCKETDATA, &sockets);
  api.easySetopt(curl, CURLOPT_SOCKOPTFUNCTION, rememberSocket);
  api.easySetopt(curl, CURLOPT_SOCKOPTDATA, self);
  api.easySetopt(curl, CURLOPT_PREREQFUNCTION, rememberLocalPort);
  api.easySetopt(curl, CURLOPT_PREREQDATA, self);
}

}  // namespace sunmere::reddit
