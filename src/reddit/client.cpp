#include "reddit/client.h"

#include <simdjson.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "log/log.h"
#include "reddit/envelope.h"
#include "reddit/request_url.h"

namespace sunmere::reddit {
namespace {

std::time_t nowRounded() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::time_t>(std::llround(std::chrono::duration<double>(now).count()));
}

std::string resetTimeText(const RateRecord& record) {
  return record.reset ? formatLocalTime(*record.reset) : "an unknown time";
}

std::string stringOrEmpty(simdjson::dom::element value) {
  std::string_view text;
  return value.get_string().get(text) ? std::string() : std::string(text);
}

// "field %q caused LABEL: REASON" for each [label, reason, field] entry, joined by ";".
std::optional<std::string> fieldErrors(simdjson::dom::element body) {
  simdjson::dom::array errors;
  if (body["json"]["errors"].get_array().get(errors) || errors.size() == 0) return std::nullopt;
  std::string text;
  for (auto entry : errors) {
    std::string parts[3];
    simdjson::dom::array items;
    if (!entry.get_array().get(items)) {
      size_t i = 0;
      for (auto item : items)
        if (i < 3) parts[i++] = stringOrEmpty(item);
    }
    if (!text.empty()) text += ";";
    text += "field " + log::quoted(parts[2]) + " caused " + parts[0] + ": " + parts[1];
  }
  return text;
}

std::string serviceMessage(const std::string& body, simdjson::dom::parser& parser) {
  if (body.empty()) return {};
  simdjson::dom::element value;
  if (parser.parse(body).get(value)) return body;
  if (value.is_null()) return {};
  if (!value.is_object()) return body;
  simdjson::dom::element message;
  if (value["message"].get(message) || message.is_null()) return {};
  std::string_view text;
  if (message.get_string().get(text)) return body;
  return std::string(text);
}

std::unique_ptr<Client> theProcessClient;

}  // namespace

Client::Client(std::string baseAddress, TransportLimits limits)
    : base_(std::move(baseAddress)), transport_(std::move(limits)) {}

RateRecord Client::rateRecord() {
  std::lock_guard lock(rateMutex_);
  return rate_;
}

Result<std::string> Client::send(const std::string& path, const std::string& query) {
  auto url = buildRequestUrl(base_, path, query);
  if (!url) return std::unexpected(Failure{url.error()});

  RateRecord budget = rateRecord();
  if (budget.refuses(std::time(nullptr)))
    return std::unexpected(Failure{"GET " + *url + ": 429 API rate limit still exceeded until " + resetTimeText(budget) +
                                   ", not making remote request. " + resetNote(budget, nowRounded())});

  auto response = transport_.get(
      *url, {"Accept: application/json", "Content-Type: application/x-www-form-urlencoded"}, kUserAgent);
  if (!response) return std::unexpected(Failure{response.error()});

  auto remaining = response->header("x-ratelimit-remaining");
  RateRecord received =
      readRateHeaders(remaining, response->header("x-ratelimit-used"), response->header("x-ratelimit-reset"),
                      std::time(nullptr));
  {
    std::lock_guard lock(rateMutex_);
    rate_ = received;
  }
  std::string prefix = "GET " + response->url + ": " + std::to_string(response->status) + " ";
  if (remaining == "0")
    return std::unexpected(Failure{prefix + "API rate limit has been exceeded until " + resetTimeText(received) + ". " +
                                   resetNote(received, nowRounded())});

  simdjson::dom::parser parser;
  simdjson::dom::element whole;
  if (!response->body.empty() && !parser.parse(response->body).get(whole) && whole.is_object()) {
    if (auto errors = fieldErrors(whole)) return std::unexpected(Failure{prefix + *errors});
  }
  if (response->status < 200 || response->status > 299)
    return std::unexpected(Failure{prefix + serviceMessage(response->body, parser)});
  return std::move(response->body);
}

Result<CommunitySummary> Client::community(const RequestContext&, const std::string& name) {
  if (name.empty()) return std::unexpected(Failure{"name: cannot be empty"});
  auto body = send("r/" + name + "/about", "");
  if (!body) return std::unexpected(body.error());
  auto record = decodeCommunityBody(*body);
  if (!record) return std::unexpected(Failure{record.error()});
  return CommunitySummary{std::move(*record), {}};
}

Result<TopPostsPage> Client::topPosts(const RequestContext&, const std::string& name, const TopPostsOptions& options) {
  if (name.empty()) return std::unexpected(Failure{"name: cannot be empty"});
  auto body = send("r/" + name + "/top", encodeTopPostsQuery(options));
  if (!body) return std::unexpected(body.error());
  auto page = decodeListingBody(*body);
  if (!page) return std::unexpected(Failure{page.error()});
  return TopPostsPage{std::move(page->posts), {std::move(page->after)}};
}

void createProcessClient() {
  initializeHttp();
  const char* base = std::getenv("SUNMERE_API_BASE");
  theProcessClient = std::make_unique<Client>(base && *base ? base : kDefaultBase);
}

Client& processClient() { return *theProcessClient; }

}  // namespace sunmere::reddit
