// The sentence a person reads first in the failure notice, for each kind of failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "reddit/failure_sentence.h"

namespace sunmere::reddit {
namespace {

// 2026-12-16 08:30:00 UTC, 14:00 in the zone below.
constexpr std::time_t kNow = 1797409800;

// The sentence must match in full. Where advice is left empty, plainAdvice has to return an empty
// text, so a new hint for such a kind fails its row.
struct Row {
  std::string name;
  Failure failure;
  std::string sentence;
  std::string advice = {};  // only for the kinds where a person has something to try
};

TEST(FailureSentence, EachKindReadsAsOnePlainSentence) {
  // Local time five and a half hours ahead of UTC, so a reset printed in UTC would show.
  setenv("TZ", "<+0530>-5:30", 1);
  // Makes the C library take up the changed TZ now, since not every local time conversion rereads
  // it. The sign in a POSIX zone is reversed: -5:30 lies east of UTC, so 08:30 UTC becomes 14:00.
  tzset();
  // The failure's own text, markup and all, never reaches the sentence.
  const std::string text = "GET https://www.reddit.com/r/x/about.json: 500 <html>&amp;\n</html>";
  auto status = [&](long code) { return Failure(text, FailureKind::ServiceStatus, code); };
  // The reset stays optional all the way through, because an unknown reset and one already passed
  // lead to different sentences.
  auto rateLimit = [&](std::optional<std::time_t> reset) { return Failure(text, FailureKind::RateLimit, 429, reset); };
  auto transport = [&](FailureKind kind, std::string host) {
    return Failure(text, kind, 0, std::nullopt, std::move(host));
  };
  // This makes 98 characters. The row that uses it expects "the server" in place of the name, not
  // a name cut short.
  const std::string longHost = std::string(90, 'a') + ".example";
  // A reset is rounded up to a whole minute: kNow + 241 is 14:04:01 and reads 14:05, because 14:04
  // would send the person back too early. Twelve hours ahead is 02:00 on the next local day, so
  // the date is added. The largest time_t has no calendar date and reads like an unknown reset. A
  // host is named only if it is short and plain; the bracketed IPv6 address passes, while markup
  // or an empty host gives "the server".
  std::vector<Row> rows = {
      {"service failure", status(500), "The server answered 500 (Internal Server Error)."},
      {"a status without a known reason", status(599), "The server answered 599."},
      {"rate limit, the reset a few minutes ahead", rateLimit(kNow + 300),
       "Reddit asks to wait until 14:05 before asking again."},
      {"rate limit, the reset between minutes: the next whole one", rateLimit(kNow + 241),
       "Reddit asks to wait until 14:05 before asking again."},
      {"rate limit, the reset on another day", rateLimit(kNow + std::time_t{12} * 3600),
       "Reddit asks to wait until 2026-12-17 02:00 before asking again."},
      {"rate limit, the reset unknown", rateLimit(std::nullopt), "Reddit asks to wait a while before asking again."},
      {"rate limit, the reset passed", rateLimit(kNow - 3),
       "Reddit asked to wait a while; asking again should work now."},
      {"rate limit, the reset beyond any calendar", rateLimit(std::numeric_limits<std::time_t>::max()),
       "Reddit asks to wait a while before asking again."},
      {"name not resolving", transport(FailureKind::NameNotFound, "www.reddit.com"),
       "No connection: the address of www.reddit.com could not be found.", "Check the network connection."},
      {"connection refused", transport(FailureKind::NoConnection, "127.0.0.1"),
       "No connection: 127.0.0.1 could not be reached.", "Check the network connection."},
      {"connection broken off", transport(FailureKind::ConnectionLost, "[::1]"),
       "The connection to [::1] broke off before the answer was complete."},
      {"timeout", transport(FailureKind::Timeout, "www.reddit.com"),
       "No answer: www.reddit.com took too long to respond."},
      {"TLS failure", transport(FailureKind::Tls, "www.reddit.com"),
       "No secure connection to www.reddit.com could be made.",
       "Check the computer's clock, any proxy on the way, and the system's certificates."},
      {"redirect loop", transport(FailureKind::RedirectLoop, "www.reddit.com"),
       "Too many redirects: www.reddit.com kept sending the request elsewhere."},
      {"a host too long for the bound", transport(FailureKind::ConnectionLost, longHost),
       "The connection to the server broke off before the answer was complete."},
      {"a host with markup", transport(FailureKind::NameNotFound, "<b>x</b>&amp;"),
       "No connection: the address of the server could not be found.", "Check the network connection."},
      {"no host known", transport(FailureKind::Timeout, ""), "No answer: the server took too long to respond."},
      {"field errors", Failure(text, FailureKind::FieldErrors, 200), "Reddit turned the request down as invalid."},
      {"an answer that cannot be read", Failure(text, FailureKind::UnexpectedAnswer),
       "The server's answer could not be understood."},
      {"anything else", Failure("name: cannot be empty"), std::string(kUnexplainedSentence)},
  };
  for (const auto& row : rows) {
    // The current time is passed in rather than read from the clock, so the minutes and dates in
    // the table stay exact on every run.
    std::string sentence = plainSentence(row.failure, kNow);
    EXPECT_EQ(sentence, row.sentence) << row.name;
    // The bound holds for the finished sentence, host included, which is why an overlong host has
    // to be replaced.
    EXPECT_LE(sentence.size(), kMaxSentenceLength) << row.name;
    // The failure text contains each of these four characters, so a sentence that let its markup
    // or line break through would be caught here as well as by the exact match.
    EXPECT_EQ(sentence.find_first_of("<>&\n"), std::string::npos) << row.name << ": " << sentence;
    EXPECT_EQ(plainAdvice(row.failure), row.advice) << row.name;
  }
}

}  // namespace
}  // namespace sunmere::reddit
