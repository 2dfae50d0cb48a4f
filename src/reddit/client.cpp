#include "reddit/client.h"

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "json/thread_parser.h"
#include "log/address_redaction.h"
#include "reddit/details/envelope.h"
#include "reddit/details/failure_body.h"
#include "reddit/details/request_url.h"
#include "system/environment.h"

namespace sunmere::reddit {
namespace {

// Whole seconds: truncated for the budget's reset time, rounded for the distance to it.
std::time_t truncatedSeconds(std::chrono::system_clock::time_point now) {
  return std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(now));
}

// At 10.7 seconds this gives 11 where truncatedSeconds gives 10.
std::time_t roundedSeconds(std::chrono::system_clock::time_point now) {
  return static_cast<std::time_t>(std::llround(std::chrono::duration<double>(now.time_since_epoch()).count()));
}

// The fallback text covers both a record without a reset time and a time that cannot be formatted.
std::string resetTimeText(const RateRecord& record) {
  auto time = record.reset ? formatLocalTime(*record.reset) : std::nullopt;
  return time.value_or("an unknown time");
}

std::unique_ptr<Client> theProcessClient;

}  // namespace

Client::Client(std::string baseAddress, TransportLimits limits, WallClock clock)
    : base_(std::move(baseAddress)), transport_(std::move(limits)), clock_(std::move(clock)) {}

void Client::releaseThreadRoom() {
  HttpTransport::releaseSpareBody();
  json::threadParser().releaseRoom();
  ::malloc_trim(0);
}

// Returns a copy, so that no caller holds the mutex while a transfer runs.
RateRecord Client::rateRecord() {
  std::lock_guard lock(rateMutex_);
  return rate_;
}

Result<std::string> Client::send(const std::string& path, const std::string& query) {
  auto url = buildRequestUrl(base_, path, query);
  if (!url) return std::unexpected(Failure{url.error()});

  RateRecord budget = rateRecord();
  auto before = clock_();
  if (budget.refuses(truncatedSeconds(before)))
    return std::unexpected(Failure{"GET " + log::redactAddress(*url) + ": 429 API rate limit still exceeded until " +
                                       resetTimeText(budget) + ", not making remote request. " +
                                       resetNote(budget, roundedSeconds(before)),
                                   FailureKind::RateLimit, 429, budget.reset});

  auto response =
      transport_.get(*url, {"Accept: application/json", "Content-Type: application/x-www-form-urlencoded"}, kUserAgent);
  if (!response) return std::unexpected(std::move(response.error()));

  auto remaining = response->header("x-ratelimit-remaining");
  // Read again because the transfer took time: the new record counts from the arrival, not from
  // the sending.
  auto receivedAt = clock_();
  RateRecord received = readRateHeaders(remaining, response->header("x-ratelimit-used"),
                                        response->header("x-ratelimit-reset"), truncatedSeconds(receivedAt));
  {
    // Stored before the answer is judged, so error answers update the budget too. With parallel
    // requests the last one to get here wins.
    std::lock_guard lock(rateMutex_);
    rate_ = received;
  }
  std::string prefix = "GET " + log::redactAddress(response->url) + ": " + std::to_string(response->status) + " ";
  long status = response->status;
  // Comes before the other checks: an answer that reports "0" left is a RateLimit failure whatever
  // its status.
  if (remaining == "0")
    return std::unexpected(Failure{prefix + "API rate limit has been exceeded until " + resetTimeText(received) + ". " +
                                       resetNote(received, roundedSeconds(receivedAt)),
                                   FailureKind::RateLimit, status, received.reset});

  // This and the decoder each parse the body; the thread's parser knows the same bytes again, so
  // the second costs a compare. Handing the parsed document on instead would tie both readers
  // to the lifetime of one parse.
  if (auto errors = fieldErrorsText(response->body))
    return std::unexpected(Failure{prefix + boundedForFailure(*errors), FailureKind::FieldErrors, status});
  if (status < 200 || status > 299)
    return std::unexpected(
        Failure{prefix + boundedForFailure(serviceMessage(response->body)), FailureKind::ServiceStatus, status});
  return std::move(response->body);
}

Result<std::optional<CommunityRecord>> Client::community(const RequestContext&, const std::string& name) {
  if (name.empty()) return std::unexpected(Failure{"name: cannot be empty"});
  auto body = send("r/" + name + "/about", "");
  if (!body) return std::unexpected(body.error());
  auto record = decodeCommunityBody(*body);
  HttpTransport::recycleBody(std::move(*body));
  if (!record) return std::unexpected(Failure{boundedForFailure(record.error()), FailureKind::UnexpectedAnswer});
  return std::move(*record);
}

Result<TopPage> Client::topPosts(const RequestContext&, const std::string& name, const TopPostsOptions& options) {
  if (name.empty()) return std::unexpected(Failure{"name: cannot be empty"});
  auto body = send("r/" + name + "/top", encodeTopPostsQuery(options));
  if (!body) return std::unexpected(body.error());
  auto page = decodeTopPageBody(*body);
  // Back down to the transport, which writes this thread's next response into the same room:
  // only here is the body known to be read, and a fresh one is faulted in page by page.
  HttpTransport::recycleBody(std::move(*body));
  if (!page) return std::unexpected(Failure{boundedForFailure(page.error()), FailureKind::UnexpectedAnswer});
  return std::move(*page);
}

// An empty variable selects the default address. A second call destroys the earlier client, which
// ends references obtained from processClient().
void createProcessClient() {
  std::string base = system::environmentValue(system::kApiBaseVariable);
  theProcessClient = std::make_unique<Client>(base.empty() ? kDefaultBase : base);
}

Client& processClient() { return *theProcessClient; }

}  // namespace sunmere::reddit
