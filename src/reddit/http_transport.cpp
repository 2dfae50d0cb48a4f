/*
 * Performs HTTP GET requests through libcurl and follows redirects itself, so that each new
 * address is checked before it is asked. A get builds one Request, which borrows a handle from the
 * transport's pool and loops: set the options and the trust, perform one hop, turn its outcome
 * into a response or a Failure, then move on to the Location. The deadline, the header byte count
 * and the trust store span the hops, while the object behind libcurl's callbacks is new for each.
 * Body buffers are kept per thread for reuse.
 */
#include "reddit/http_transport.h"

#include <algorithm>
#include <utility>

#include "log/address_redaction.h"
#include "log/ascii_case.h"
#include "reddit/curl_library.h"
#include "reddit/details/connection_pool.h"
#include "reddit/details/curl_url.h"
#include "reddit/details/failure_body.h"
#include "reddit/details/transfer.h"
#include "reddit/details/trust_store.h"

namespace sunmere::reddit {
namespace {

using Failed = std::unexpected<Failure>;
using CurlList = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

// libcurl copies each string, so the entries need not outlive the call. No entries give a null
// list, which setLimits tests for.
CurlList makeList(const CurlLibrary& api, const std::vector<std::string>& entries) {
  curl_slist* list = nullptr;
  for (const auto& entry : entries) list = api.slistAppend(list, entry.c_str());
  return {list, api.slistFreeAll};
}

// Signs, spaces and an empty text fail, so "+12" and "12abc" are both refused.
bool isDecimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Other 3xx statuses, such as 300 and 304, go back to the caller as ordinary responses, even with
// a Location.
bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string schemeOf(const std::string& url) { return url.substr(0, url.find(':')); }

// A body the caller is done with, kept with its room for the thread's next response: a fresh
// buffer of a page's size is faulted in page by page, and grown by copying when compressed.
constexpr size_t kSpareBodyRoom = size_t{1024} * 1024;

std::string& spareBody() {
  thread_local std::string spare;
  return spare;
}

// The exchange leaves the thread's spare empty, so a buffer never has two users; clear() drops the
// old text but keeps the capacity.
std::string takeSpareBody() {
  std::string body = std::exchange(spareBody(), {});
  body.clear();
  return body;
}

// libcurl names a proxy it cannot use in single quotes, as the environment gave it, password and
// all.
std::string redactQuotedAddresses(std::string_view message) {
  // Splits at the quotes, so parts with an odd number lie inside them: in "a 'b' c" the parts are
  // "a ", "b" and " c", and "b" is redacted. After a quote that is never closed, the whole rest
  // counts as quoted.
  std::string out;
  for (size_t start = 0, part = 0; start <= message.size(); ++part) {
    size_t end = std::min(message.find('\'', start), message.size());
    std::string_view text = message.substr(start, end - start);
    out += part % 2 ? log::redactAddress(text) : std::string(text);
    if (end < message.size()) out += '\'';
    // Without a further quote, end is the message's size and start passes it, which ends the loop.
    // A message ending in a quote gets one last empty part.
    start = end + 1;
  }
  return out;
}

// Empty when the address does not parse; the sentence for a person then says "the server".
std::string hostOf(const std::string& url) {
  CurlUrl parsed;
  if (!parsed.set(CURLUPART_URL, url.c_str())) return {};
  return parsed.get(CURLUPART_HOST).value_or("");
}

// What a failed transfer means for a person; the codes that tell nothing more are unexplained.
FailureKind failureKindOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return FailureKind::NameNotFound;
    // Not NameNotFound: that sentence names the request's host, while here it was the proxy's name
    // that failed to resolve.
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

// The second set resolves the location against the base already held: with a base path of /a/b,
// "c" becomes /a/c. The flag lets schemes unknown to libcurl parse, so that follow() can refuse
// them by name.
std::optional<std::string> resolveLocation(const std::string& base, const std::string& location) {
  CurlUrl url;
  if (!url.set(CURLUPART_URL, base.c_str()) || !url.set(CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME))
    return std::nullopt;
  return url.get(CURLUPART_URL);
}

// One request across its hops: the handle, taken from the pool and given back when done, the
// header lists, the trust read at the first hop that needs it, and the deadline of the whole.
class Request {
 public:
  // The limits and the user agent are held by reference, so both must outlive the request. The
  // deadline is the last of these to be set, so loading libcurl and taking the handle do not count
  // against it.
  Request(ConnectionPool& pool, const TransportLimits& limits, std::string url, const std::vector<std::string>& headers,
          const std::string& userAgent)
      : api_(curlLibrary()),
        pool_(pool),
        limits_(limits),
        url_(std::move(url)),
        userAgent_(userAgent),
        curl_(pool.takeHandle()),
        headers_(makeList(api_, headers)),
        connectTo_(makeList(api_, limits.connectTo)),
        deadline_(std::chrono::steady_clock::now() + limits.wholeRequest) {}

  std::expected<HttpResponse, Failure> send() {
    for (int redirects = 0;; ++redirects) {
      auto response = sendHop();
      if (!response) return response;
      auto location = response->header("Location");
      if (!isRedirectStatus(response->status) || !location) return response;
      // With a limit of 2, two redirects are followed and a third fails, so at most three GETs are
      // sent.
      if (redirects == limits_.maxRedirects)
        return failure(FailureKind::RedirectLoop,
                       "stopped after " + std::to_string(limits_.maxRedirects) + " redirects");
      if (auto followed = follow(*location); !followed) return Failed(followed.error());
    }
  }

 private:
  // Describes the hop under way: url_ changes with each redirect followed, and the text and host
  // change with it.
  Failed failure(FailureKind kind, const std::string& reason) const {
    return Failed(Failure("GET " + log::redactAddress(url_) + ": " + reason, kind, 0, std::nullopt, hostOf(url_)));
  }

  Failed wholeRequestOver() const {
    return failure(FailureKind::Timeout,
                   "request not finished within " + std::to_string(limits_.wholeRequest.count()) + " s");
  }

  std::expected<HttpResponse, Failure> sendHop() {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    // The cast drops fractions, so 0.9 ms left counts as over. This must end here, because libcurl
    // takes a timeout of 0 as no timeout at all.
    if (left.count() <= 0) return wholeRequestOver();
    setRequestOptions();
    if (auto trusted = setTrust(); !trusted) return failure(FailureKind::Tls, trusted.error());
    setLimits(left);
    Transfer transfer(api_, curl_.get(), limits_, headerBytes_, pool_.sockets());
    // Set before the transfer starts, so that the arriving body can use the room an earlier
    // response left.
    transfer.response.body = takeSpareBody();
    transfer.attach();
    CURLcode code = api_.easyPerform(curl_.get());
    return readOutcome(code, transfer);
  }

  // Runs again for each hop, since follow() resets the handle. libcurl copies the strings but not
  // the header list, which therefore has to live as long as the request.
  void setRequestOptions() const {
    CURL* curl = curl_.get();
    api_.easySetopt(curl, CURLOPT_URL, url_.c_str());
    api_.easySetopt(curl, CURLOPT_HTTPGET, 1L);
    api_.easySetopt(curl, CURLOPT_HTTPHEADER, headers_.get());
    api_.easySetopt(curl, CURLOPT_USERAGENT, userAgent_.c_str());
    api_.easySetopt(curl, CURLOPT_SHARE, pool_.share());
    // Keeps libcurl from using signals for its timeouts, which does not work with requests on
    // several threads.
    api_.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    api_.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are left to send() and follow(), which check the new address first.
    api_.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Decoded here, where a compressed stream cut short shows.
    api_.easySetopt(curl, CURLOPT_ACCEPT_ENCODING, kAcceptedEncodings);
    // Offering encodings would otherwise switch on libcurl's own decoding, and the body would
    // reach the callbacks already decoded.
    api_.easySetopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  }

  std::expected<void, std::string> setTrust() {
    CURL* curl = curl_.get();
    api_.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate matches the host name, besides the chain check above.
    api_.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A configured file takes precedence, and the system's trust store is then not read.
    if (!limits_.caFile.empty()) {
      api_.easySetopt(curl, CURLOPT_CAINFO, limits_.caFile.c_str());
      return {};
    }
    // Plain http checks no certificates, so a missing trust store cannot fail such a request.
    if (!log::equalsIgnoringCase(schemeOf(url_), "https")) return {};
    if (!trust_) {
      auto chosen = systemTrustStore();
      if (!chosen) return std::unexpected(chosen.error());
      trust_ = std::move(*chosen);
    }
    // Null switches off the place built into libcurl; leaving the option unset would keep it, and
    // an empty text would be taken as a name.
    auto orNull = [](const std::string& path) { return path.empty() ? nullptr : path.c_str(); };
    api_.easySetopt(curl, CURLOPT_CAINFO, orNull(trust_->file));
    api_.easySetopt(curl, CURLOPT_CAPATH, orNull(trust_->folder));
    if (!trust_->bundle.empty()) {
      // libcurl takes its own copy, so this local description may go out of scope before the
      // transfer.
      curl_blob bundle{trust_->bundle.data(), trust_->bundle.size(), CURL_BLOB_COPY};
      api_.easySetopt(curl, CURLOPT_CAINFO_BLOB, &bundle);
    }
    return {};
  }

  void setLimits(std::chrono::milliseconds left) const {
    CURL* curl = curl_.get();
    if (connectTo_) api_.easySetopt(curl, CURLOPT_CONNECT_TO, connectTo_.get());
    api_.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits_.connect.count()));
    // What is left of the whole request, not a fresh allowance: after a first hop of 12 s under a
    // limit of 30 s, the next gets 18 s. This one is in milliseconds, while the connect and idle
    // times are whole seconds.
    api_.easySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    api_.easySetopt(curl, CURLOPT_MAXAGE_CONN, static_cast<long>(limits_.idleConnection.count()));
    api_.easySetopt(curl, CURLOPT_MAXCONNECTS, limits_.maxIdleConnections);
  }

  std::expected<HttpResponse, Failure> readOutcome(CURLcode code, Transfer& transfer) const {
    if (code != CURLE_OK) return failedHop(code, transfer);
    // CURLE_OK says that the transfer ended, not that the compressed stream did. Without body
    // bytes there is no decoder and nothing to finish.
    if (transfer.decoder) {
      if (auto finished = transfer.decoder->finish(); !finished)
        return failure(FailureKind::UnexpectedAnswer, finished.error());
    }
    // libcurl reads "12abc" as 12 and would hand on a body cut short.
    if (auto length = transfer.response.header("Content-Length"); length && !isDecimal(*length))
      return failure(FailureKind::UnexpectedAnswer, "invalid Content-Length: " + boundedForFailure(*length));
    api_.easyGetinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &transfer.response.status);
    // The address of this hop, so after redirects the caller sees where the response really came
    // from.
    transfer.response.url = url_;
    // The parameter is a reference, so without the move the whole body would be copied.
    return std::move(transfer.response);
  }

  // Our own limits first: libcurl reports them only as a write error or an aborted callback.
  Failed failedHop(CURLcode code, const Transfer& transfer) const {
    if (transfer.bodyTooLarge)
      return failure(FailureKind::UnexpectedAnswer,
                     "response body exceeds " + std::to_string(limits_.maxBodyBytes) + " bytes");
    if (!transfer.bodyFailure.empty()) return failure(FailureKind::UnexpectedAnswer, transfer.bodyFailure);
    if (transfer.headersTooLarge)
      return failure(FailureKind::UnexpectedAnswer,
                     "response headers exceed " + std::to_string(limits_.maxHeaderBytes) + " bytes");
    // libcurl's clock may end the hop a little before ours reaches the deadline.
    if (code == CURLE_OPERATION_TIMEDOUT &&
        deadline_ - std::chrono::steady_clock::now() < std::chrono::milliseconds(100))
      return wholeRequestOver();
    // These flags must be looked at before the code: a callback that aborts a transfer gives one
    // that failureKindOf calls unexplained.
    if (transfer.tlsTooSlow) return failure(FailureKind::Timeout, "TLS handshake timeout");
    if (transfer.stalled)
      return failure(FailureKind::Timeout, "no data received for " + std::to_string(limits_.stalled.count()) + " s");
    // The buffer stays empty when libcurl has no details; the general text for the code stands in.
    return failure(failureKindOf(code),
                   redactQuotedAddresses(*transfer.errorText ? transfer.errorText : api_.easyStrerror(code)));
  }

  // Prepares the next hop but does not send it. An error leaves url_ as it was, so a refused
  // redirect is reported under the address that sent it.
  std::expected<void, Failure> follow(const std::string& location) {
    auto next = resolveLocation(url_, location);
    if (!next)
      return failure(FailureKind::UnexpectedAnswer,
                     "invalid redirect location " + boundedForFailure(log::redactAddress(location)));
    std::string nextScheme = schemeOf(*next);
    if (!log::equalsIgnoringCase(nextScheme, "http") && !log::equalsIgnoringCase(nextScheme, "https"))
      return failure(FailureKind::Unexplained, "refusing redirect to " + boundedForFailure(log::redactAddress(*next)) +
                                                   ": only http and https are followed");
    // Going from http to https is allowed; the way back would send the rest of the request
    // unencrypted.
    if (log::equalsIgnoringCase(schemeOf(url_), "https") && log::equalsIgnoringCase(nextScheme, "http"))
      return failure(FailureKind::Unexplained,
                     "refusing redirect from https to plain http: " + boundedForFailure(log::redactAddress(*next)));
    url_ = std::move(*next);
    // The next hop starts from a clean handle: an option of this one (a trust blob) must not carry over.
    api_.easyReset(curl_.get());
    return {};
  }

  const CurlLibrary& api_;
  ConnectionPool& pool_;
  const TransportLimits& limits_;
  std::string url_;
  const std::string& userAgent_;
  ConnectionPool::Handle curl_;
  CurlList headers_;
  CurlList connectTo_;
  std::optional<TrustStore> trust_;
  const std::chrono::steady_clock::time_point deadline_;
  size_t headerBytes_ = 0;  // of every response of the request, trailers included
};

}  // namespace

// The first field of that name wins when it is repeated. The value is a copy and may outlive the
// response.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (log::equalsIgnoringCase(key, name)) return value;
  return std::nullopt;
}

void HttpTransport::recycleBody(std::string&& body) {
  // Keeps the larger of the two buffers, up to 1 MiB: with a spare of 64 KiB, a body of 200 KiB
  // replaces it and one of 2 MiB is left with the caller. The spare belongs to the calling thread,
  // so another thread's requests gain nothing.
  if (body.capacity() > kSpareBodyRoom || body.capacity() <= spareBody().capacity()) return;
  spareBody() = std::move(body);
}

// Swapping with a temporary gives the memory back, where clear() would keep it. Other threads'
// spares stay.
void HttpTransport::releaseSpareBody() { std::string().swap(spareBody()); }

HttpTransport::HttpTransport(TransportLimits limits) : limits_(std::move(limits)) {}

// Defined here, where ConnectionPool is a complete type that the owning pointer can delete.
HttpTransport::~HttpTransport() = default;

// Made at the first request: making it needs libcurl loaded.
ConnectionPool& HttpTransport::pool() const {
  // First requests on several threads wait for one pool instead of making their own. Should making
  // it throw, the next request tries again.
  std::call_once(poolMade_, [this] { pool_ = std::make_unique<ConnectionPool>(); });
  return *pool_;
}

std::expected<HttpResponse, Failure> HttpTransport::get(const std::string& url, const std::vector<std::string>& headers,
                                                        const std::string& userAgent) const {
  // The temporary Request lives until send() has returned, and its end gives the handle back to
  // the pool on success and failure alike.
  return Request(pool(), limits_, url, headers, userAgent).send();
}

}  // namespace sunmere::reddit
