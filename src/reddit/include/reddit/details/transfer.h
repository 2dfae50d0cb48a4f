// One hop of a request as libcurl's callbacks see it: the response as it arrives, decoded and
// bounded, and the watch on the handshake and on a connection gone quiet.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <vector>

#include "reddit/curl_library.h"
#include "reddit/details/body_decoder.h"
#include "reddit/details/socket_registry.h"
#include "reddit/http_transport.h"

namespace sunmere::reddit {

struct Transfer {
  Transfer(const CurlLibrary& library, CURL* handle, const TransportLimits& requestLimits, size_t& requestHeaderBytes,
           SocketRegistry& registry);
  // libcurl holds its address until the hop ends.
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Points the handle's callbacks at this transfer.
  void attach();

  const CurlLibrary& api;  // looked up once, not in every callback
  CURL* curl;
  const TransportLimits& limits;
  size_t& headerBytes;  // of every response of the request, trailers included
  SocketRegistry& sockets;
  HttpResponse response{};
  std::optional<BodyDecoder> decoder{};  // chosen at the first body bytes
  char errorText[CURL_ERROR_SIZE] = "";
  std::string bodyFailure{};
  bool bodyTooLarge = false;
  bool headersTooLarge = false;
  bool tlsTooSlow = false;
  bool stalled = false;
  std::vector<curl_socket_t> ownSockets{};  // made for this transfer, or found by its local port
  int localPort = 0;                        // known once connected, also on a connection taken from the cache
  curl_off_t received = 0;
  // The watch, in microseconds into the transfer.
  curl_off_t lastReceived = 0;
  curl_off_t receivedBefore = -1;
  uint64_t wireBefore = 0;
  curl_off_t establishedAt = -1;  // when the TCP connection was first seen up
};

}  // namespace sunmere::reddit
