// A failed request: its text for the log, and what went wrong, told apart for a person.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace sunmere::reddit {

enum class FailureKind {
  Unexplained,       // none of the below: an empty name, a refused redirect
  ServiceStatus,     // a status outside 200 to 299
  RateLimit,         // the request budget is spent
  FieldErrors,       // the body lists what was wrong with the request
  UnexpectedAnswer,  // a body, header or encoding that cannot be read, or not the record asked for
  NameNotFound,      // the host's address could not be looked up
  NoConnection,      // refused, unreachable, or the proxy not found
  ConnectionLost,    // broken off before the answer was complete
  Timeout,
  Tls,
  RedirectLoop,
};

struct Failure {
  explicit Failure(std::string logged, FailureKind what = FailureKind::Unexplained, long answered = 0,
                   std::optional<std::time_t> resetAt = {}, std::string failedHost = {})
      : text(std::move(logged)), kind(what), status(answered), reset(resetAt), host(std::move(failedHost)) {}

  std::string text;  // logged whole
  FailureKind kind;
  long status;                       // the response's, for the kinds that had one
  std::optional<std::time_t> reset;  // a rate limit's reset time, when known
  std::string host;                  // of the request that failed in transport
};

}  // namespace sunmere::reddit
