/*
 * Turns a Failure into plain English for a person: one function says what went wrong, the other
 * what to try, both by switching on the failure's kind. Statuses get a reason phrase from a table,
 * a rate limit's reset becomes a local clock time, and a host enters a sentence after a check of
 * its characters and of the sentence's length. Nothing is kept between calls, and the current time
 * is handed in by the caller.
 */
#include "reddit/failure_sentence.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>
#include <utility>

namespace sunmere::reddit {
namespace {

// A status not listed is still reported, by its number alone: 404 gives "The server answered 404
// (Not Found).", 520 gives "The server answered 520."
constexpr auto kReasonPhrases = std::to_array<std::pair<long, std::string_view>>({
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {511, "Network Authentication Required"},
});

std::string statusSentence(long status) {
  std::string sentence = "The server answered " + std::to_string(status);
  const auto* known = std::ranges::find(kReasonPhrases, status, &std::pair<long, std::string_view>::first);
  if (known != kReasonPhrases.end()) sentence += " (" + std::string(known->second) + ")";
  return sentence + ".";
}

// The reset rounded up to a whole minute: waiting until the time shown is always enough.
std::string rateLimitSentence(const std::optional<std::time_t>& reset, std::time_t now) {
  constexpr std::string_view kWaitAWhile = "Reddit asks to wait a while before asking again.";
  if (!reset) return std::string(kWaitAWhile);
  // A reset equal to now already counts as passed.
  if (*reset <= now) return "Reddit asked to wait a while; asking again should work now.";
  // The rounding below adds up to 59 seconds; checking first keeps that sum from overflowing.
  if (*reset > std::numeric_limits<std::time_t>::max() - 60) return std::string(kWaitAWhile);
  // The outer % 60 leaves a reset on the full minute where it is: 125 becomes 125 + 55 = 180,
  // while 120 gets (60 - 0) % 60 = 0 and stays 120.
  std::time_t shown = *reset + (60 - *reset % 60) % 60;
  std::tm at{};
  std::tm today{};
  // tm_year counts from 1900. Holding the year to four digits keeps the longest form at 16
  // characters, so it fits the buffer below; strftime leaves the buffer unspecified when the text
  // does not fit.
  if (!localtime_r(&shown, &at) || !localtime_r(&now, &today) || at.tm_year > 9999 - 1900)
    return std::string(kWaitAWhile);
  // Compares the rounded time, so a reset at 23:59:30 today shows as 00:00 with tomorrow's date.
  // The day of the year alone would also match another year.
  bool sameDay = at.tm_year == today.tm_year && at.tm_yday == today.tm_yday;
  char time[32];
  std::strftime(time, sizeof time, sameDay ? "%H:%M" : "%Y-%m-%d %H:%M", &at);
  return "Reddit asks to wait until " + std::string(time) + " before asking again.";
}

// A host is named only when it reads as one: letters, digits, dots, hyphens, an IPv6 address's
// brackets and colons; otherwise, or when the sentence would grow too long, "the server".
bool isPlainHost(std::string_view host) {
  // all_of is true for an empty range, so an empty host has to be turned away first.
  return !host.empty() && std::ranges::all_of(host, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '[' || c == ']' || c == ':';
  });
}

std::string withHost(std::string_view before, std::string_view host, std::string_view after) {
  std::string sentence = std::string(before) + std::string(host) + std::string(after);
  // The limit applies to the finished sentence, so a long host may be named in a short sentence
  // and replaced in a longer one.
  if (isPlainHost(host) && sentence.size() <= kMaxSentenceLength) return sentence;
  return std::string(before) + "the server" + std::string(after);
}

}  // namespace

std::string plainSentence(const Failure& failure, std::time_t now) {
  const std::string& host = failure.host;
  switch (failure.kind) {
    case FailureKind::ServiceStatus: return statusSentence(failure.status);
    case FailureKind::RateLimit: return rateLimitSentence(failure.reset, now);
    case FailureKind::FieldErrors: return "Reddit turned the request down as invalid.";
    case FailureKind::UnexpectedAnswer: return "The server's answer could not be understood.";
    case FailureKind::NameNotFound: return withHost("No connection: the address of ", host, " could not be found.");
    case FailureKind::NoConnection: return withHost("No connection: ", host, " could not be reached.");
    case FailureKind::ConnectionLost:
      return withHost("The connection to ", host, " broke off before the answer was complete.");
    case FailureKind::Timeout: return withHost("No answer: ", host, " took too long to respond.");
    case FailureKind::Tls: return withHost("No secure connection to ", host, " could be made.");
    case FailureKind::RedirectLoop:
      return withHost("Too many redirects: ", host, " kept sending the request elsewhere.");
    case FailureKind::Unexplained: break;
  }
  // Reached by Unexplained, and by a value outside the enumeration, since the switch has no
  // default.
  return std::string(kUnexplainedSentence);
}

// Empty when there is nothing useful to advise. The views point at string literals, so they stay
// valid after the failure is gone.
std::string_view plainAdvice(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::NameNotFound:
    case FailureKind::NoConnection: return "Check the network connection.";
    case FailureKind::Tls: return "Check the computer's clock, any proxy on the way, and the system's certificates.";
    default: return {};
  }
}

}  // namespace sunmere::reddit
