// The client against a real server on loopback.
#include "reddit/client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <regex>
#include <thread>

#include "fakes/fake_api_server.h"
#include "gzip.h"
#include "reddit/curl_library.h"
#include "reddit/details/body_decoder.h"
#include "reddit/details/request_url.h"
#include "reddit/details/trust_store.h"
#include "reddit/rate_record.h"
#include "temp_dir.h"

namespace sunmere::reddit {
namespace {

using namespace std::chrono_literals;

const RequestContext kContext;

TopPostsOptions topOptions(const std::string& after) {
  return {.limit = 20, .after = after, .before = "", .timeRange = "all"};
}

class ClientTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(proxy);
  }
  FakeApiServer server_;
};

bool isCurlMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("libcurl") != std::string::npos) return true;
  return false;
}

// In a fresh process (the test binary run again for this test alone).
TEST(ClientLoading, LibcurlIsLoadedOnlyWhenFirstNeeded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Client client("http://127.0.0.1:9");
        bool loadedEarly = isCurlMapped();
        curlLibrary();
        std::exit(!loadedEarly && isCurlMapped() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(ClientTest, EncodesTheCursorIntoTheQuery) {
  server_.onJson("/r/UpliftingNews/top", readFixture("top_page1.json"));
  Client client(server_.base());
  struct Case {
    std::string cursor, query;
  };
  std::vector<Case> cases = {
      {"", "limit=20&t=all"},
      {" ", "after=+&limit=20&t=all"},
      {"t3_abc", "after=t3_abc&limit=20&t=all"},
      {"t3_\xc3\xa9/a&b=c+d~", "after=t3_%C3%A9%2Fa%26b%3Dc%2Bd~&limit=20&t=all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("cursor \"" + c.cursor + "\"");
    auto page = client.topPosts(kContext, "UpliftingNews", topOptions(c.cursor));
    if (!page) {
      ADD_FAILURE() << page.error().text;
      continue;
    }
    EXPECT_EQ(page->posts.size(), 20u);
    EXPECT_EQ(page->after, "t3_p1x19");
    auto request = server_.requests().back();
    EXPECT_EQ(request.path, "/r/UpliftingNews/top");
    EXPECT_EQ(request.query, c.query) << "cursor " << c.cursor;
  }
}

TEST_F(ClientTest, SendsTheThreeHeadersOnEveryRequestIncludingRedirectedOnes) {
  server_.on("/r/UpliftingNews/about", [](const httplib::Request&, httplib::Response& response) {
    response.status = 301;
    response.set_header("Location", "/moved/about");
  });
  server_.onJson("/moved/about", readFixture("about.json"));
  Client client(server_.base());
  auto summary = client.community(kContext, "UpliftingNews");
  ASSERT_TRUE(summary.has_value()) << summary.error().text;
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("User-Agent"), "linux:org.sunmere.headline:v2.0.0");
    EXPECT_EQ(request.header("Authorization"), "");
    EXPECT_EQ(request.header("Cookie"), "");
    EXPECT_NE(request.header("Accept-Encoding"), "");
  }
  EXPECT_EQ(requests[1].path, "/moved/about");
  EXPECT_EQ((*summary)->displayNamePrefixed, "r/UpliftingNews");
  EXPECT_EQ((*summary)->subscribers, 19876543);
  EXPECT_EQ((*summary)->created, 1307061523);
}

TEST_F(ClientTest, AddsJsonToThePathOnlyForThePublicWebHost) {
  FakeApiServer tls(certificatePath("server.pem"), certificatePath("server.key"));
  tls.onJson("/r/UpliftingNews/about.json", readFixture("about.json"));
  tls.onJson("/r/UpliftingNews/top.json", readFixture("top_page1.json"));
  TransportLimits limits;
  limits.caFile = certificatePath("ca.pem");
  limits.connectTo = {"www.reddit.com:443:127.0.0.1:" + std::to_string(tls.port())};
  Client client("https://www.reddit.com", limits);
  ASSERT_TRUE(client.community(kContext, "UpliftingNews").has_value());
  auto page = client.topPosts(kContext, "UpliftingNews", topOptions(" "));
  ASSERT_TRUE(page.has_value()) << page.error().text;
  auto requests = tls.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/r/UpliftingNews/about.json");
  EXPECT_EQ(requests[0].query, "");
  EXPECT_EQ(requests[1].path, "/r/UpliftingNews/top.json");
  EXPECT_EQ(requests[1].query, "after=+&limit=20&t=all");

  // A base with a path resolves the request path under it, without the suffix.
  Client local(tls.base() + "/api/", limits);
  EXPECT_FALSE(local.community(kContext, "UpliftingNews").has_value());
  EXPECT_EQ(tls.requests().back().path, "/api/r/UpliftingNews/about");
}

TEST(RequestUrl, JsonIsAppendedOnlyForThePublicHostExactlyAndWithoutAPort) {
  struct Case {
    std::string base;
    std::string url;  // for the path r/x/about and the query limit=20
  };
  std::vector<Case> cases = {
      {"https://www.reddit.com", "https://www.reddit.com/r/x/about.json?limit=20"},
      {"https://www.reddit.com/", "https://www.reddit.com/r/x/about.json?limit=20"},
      {"https://www.reddit.com:443", "https://www.reddit.com:443/r/x/about?limit=20"},
      {"https://www.reddit.com:8443", "https://www.reddit.com:8443/r/x/about?limit=20"},
      {"https://WWW.REDDIT.COM", "https://WWW.REDDIT.COM/r/x/about?limit=20"},
      {"https://Www.reddit.com", "https://Www.reddit.com/r/x/about?limit=20"},
      {"https://old.reddit.com", "https://old.reddit.com/r/x/about?limit=20"},
      {"https://www.reddit.com.example", "https://www.reddit.com.example/r/x/about?limit=20"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/r/x/about?limit=20"},
  };
  for (const auto& c : cases) {
    auto url = buildRequestUrl(c.base, "r/x/about", "limit=20");
    ASSERT_TRUE(url.has_value()) << c.base << ": " << url.error();
    EXPECT_EQ(*url, c.url) << c.base;
  }
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST_F(ClientTest, FailureTextsFollowStatusBodyAndRateHeaders) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    httplib::Headers headers;
    std::string text;  // after "GET URL: "
  };
  std::vector<Case> cases = {
      {"json message", 500, R"({"message": "Internal Error", "error": 500})", {}, "500 Internal Error"},
      {"null message", 403, R"({"message": null, "reason": "private"})", {}, "403 "},
      {"absent message", 404, R"({"error": 404})", {}, "404 "},
      {"null body", 404, "null", {}, "404 "},
      {"non-text message", 400, R"({"message": 7})", {}, R"(400 {"message": 7})"},
      {"html body",
       503,
       "<html><body>Service Unavailable</body></html>",
       {},
       "503 <html><body>Service Unavailable</body></html>"},
      {"json list", 502, "[1,2]", {}, "502 [1,2]"},
      {"empty body", 500, "", {}, "500 "},
      {"field errors",
       200,
       R"({"json": {"errors": [["SUBREDDIT_NOEXIST", "that community doesn't exist", "sr"], ["BAD", "bad thing"]]}})",
       {},
       "200 field \"sr\" caused SUBREDDIT_NOEXIST: that community doesn't exist;field \"\" caused BAD: bad thing"},
      {"field errors beat the status",
       404,
       R"({"json": {"errors": [["A", "b", "c"]]}})",
       {},
       "404 field \"c\" caused A: b"},
      {"empty field errors", 200, R"({"json": {"errors": []}, "kind": "t5", "data": {}})", {}, ""},
      {"remaining zero",
       200,
       readFixture("about.json"),
       {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-used", "600"}, {"x-ratelimit-reset", "300"}},
       "200 API rate limit has been exceeded until TIME. [rate limit will reset in 5m0s]"},
      {"remaining zero, reset passed",
       200,
       "",
       {{"X-Ratelimit-Remaining", "0"}, {"x-ratelimit-reset", "-3"}},
       "200 API rate limit has been exceeded until TIME. [rate limit was reset 3s ago]"},
      {"huge body quoted in part",
       502,
       std::string(30000, 'x'),
       {},
       "502 " + std::string(4096, 'x') + " ... (25904 more bytes)"},
      {"huge body cut between characters",
       502,
       "x" + repeat("\xc3\xa9", 5000),
       {},
       "502 x" + repeat("\xc3\xa9", 2047) + " ... (5906 more bytes)"},
      {"huge message",
       500,
       R"({"message": ")" + std::string(5000, 'm') + "\"}",
       {},
       "500 " + std::string(4096, 'm') + " ... (904 more bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.on("/r/UpliftingNews/about", [c](const httplib::Request&, httplib::Response& response) {
      response.status = c.status;
      for (const auto& [name, value] : c.headers) response.set_header(name, value);
      if (!c.body.empty()) response.set_content(c.body, "application/json");
    });
    Client client(server_.base());
    auto summary = client.community(kContext, "UpliftingNews");
    if (c.text.empty()) {
      EXPECT_TRUE(summary.has_value()) << c.name;
      continue;
    }
    ASSERT_FALSE(summary.has_value()) << c.name;
    std::string expected = "GET " + server_.base() + "/r/UpliftingNews/about: " + c.text;
    std::string actual = summary.error().text;
    if (auto at = expected.find("TIME"); at != std::string::npos) {
      auto until = actual.find("until ") + 6;
      auto dot = actual.find(". [", until);
      EXPECT_TRUE(std::regex_match(actual.substr(until, dot - until),
                                   std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \+0000 UTC)")))
          << actual;
      actual.replace(until, dot - until, "TIME");
      // The reset lies whole seconds from the response's second; now is rounded.
      actual = std::regex_replace(actual, std::regex("in 4m59s"), "in 5m0s");
      actual = std::regex_replace(actual, std::regex("reset 4s ago"), "reset 3s ago");
    }
    EXPECT_EQ(actual, expected) << c.name;
    // The notice tells the kinds apart by what the failure carries, not by its text.
    bool rateLimited = !c.headers.empty();
    FailureKind kind = rateLimited                                     ? FailureKind::RateLimit
                       : c.text.find(" field \"") != std::string::npos ? FailureKind::FieldErrors
                                                                       : FailureKind::ServiceStatus;
    EXPECT_EQ(summary.error().kind, kind) << c.name;
    EXPECT_EQ(summary.error().status, c.status) << c.name;
    EXPECT_EQ(summary.error().reset.has_value(), rateLimited) << c.name;
  }
}

TEST_F(ClientTest, AnExhaustedBudgetRefusesTheNextRequestBeforeSending) {
  int reset = 120;
  server_.on("/r/UpliftingNews/about", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-RateLimit-Remaining", "0.0");
    response.set_header("X-RateLimit-Reset", std::to_string(reset));
    response.set_content(readFixture("about.json"), "application/json");
  });
  // 2025-12-15 12:00:00.400 UTC, then a second and a half later.
  auto now = std::chrono::system_clock::from_time_t(1765800000) + 400ms;
  Client client(server_.base(), {}, [&] { return now; });
  ASSERT_TRUE(client.community(kContext, "UpliftingNews").has_value()) << "0.0 does not fail the response";
  EXPECT_EQ(client.rateRecord().remaining, 0);
  now += 1500ms;
  auto refused = client.community(kContext, "UpliftingNews");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(server_.requests().size(), 1u) << "nothing sent";
  EXPECT_EQ(refused.error().text, "GET " + server_.base() +
                                      "/r/UpliftingNews/about: 429 API rate limit still exceeded until "
                                      "2025-12-15 12:02:00 +0000 UTC, not making remote request. "
                                      "[rate limit will reset in 1m58s]");
  EXPECT_EQ(refused.error().kind, FailureKind::RateLimit);
  EXPECT_EQ(refused.error().status, 429);
  EXPECT_EQ(refused.error().reset, std::optional<std::time_t>(1765800120));
}

TEST_F(ClientTest, ANameThatDoesNotResolveAndAPortThatRefusesNameTheirHost) {
  // A name under .invalid never resolves (RFC 6761); a port just closed refuses.
  int port = 0;
  {
    FakeApiServer closed;
    port = closed.port();
  }
  struct Case {
    std::string base;
    FailureKind kind;
    std::string host;
  };
  for (const auto& c :
       std::vector<Case>{{"http://nothing-here.invalid", FailureKind::NameNotFound, "nothing-here.invalid"},
                         {"http://127.0.0.1:" + std::to_string(port), FailureKind::NoConnection, "127.0.0.1"}}) {
    auto summary = Client(c.base).community(kContext, "x");
    ASSERT_FALSE(summary.has_value()) << c.base;
    EXPECT_TRUE(summary.error().text.starts_with("GET " + c.base + "/r/x/about: ")) << summary.error().text;
    EXPECT_EQ(summary.error().kind, c.kind) << summary.error().text;
    EXPECT_EQ(summary.error().host, c.host) << c.base;
  }
}

TEST(RateRecordNotes, DurationsAndResetNotes) {
  struct Case {
    int64_t seconds;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{{3723, "1h2m3s"}, {300, "5m0s"}, {59, "59s"}, {0, "0s"}, {3600, "1h0m0s"}})
    EXPECT_EQ(formatDuration(c.seconds), c.text);
  RateRecord record{0, 0, 1000};
  EXPECT_EQ(resetNote(record, 997), "[rate limit will reset in 3s]");
  EXPECT_EQ(resetNote(record, 1000), "[rate limit will reset in 0s]");
  EXPECT_EQ(resetNote(record, 1065), "[rate limit was reset 1m5s ago]");
  EXPECT_TRUE(record.refuses(999));
  EXPECT_FALSE(record.refuses(1000));
  EXPECT_FALSE((RateRecord{1, 0, 1000}).refuses(999));

  RateRecord read = readRateHeaders("12.9", "7", "30", 100);
  EXPECT_EQ(read.remaining, 12);
  EXPECT_EQ(read.used, 7);
  EXPECT_EQ(read.reset, 130);
  read = readRateHeaders("many", "x", "0", 100);
  EXPECT_EQ(read.remaining, 0);
  EXPECT_EQ(read.used, 0);
  EXPECT_FALSE(read.reset.has_value());

  // A leading "+" reads like any other sign; anything more is unreadable.
  struct Signed {
    std::string text;
    int64_t number;  // 0: unreadable
  };
  for (const auto& c :
       std::vector<Signed>{{"+5", 5}, {"+60", 60}, {"-7", -7}, {"+", 0}, {"++5", 0}, {"+-5", 0}, {" +5", 0}}) {
    read = readRateHeaders(c.text, c.text, c.text, 100);
    EXPECT_EQ(read.remaining, c.number) << c.text;
    EXPECT_EQ(read.used, c.number) << c.text;
    EXPECT_EQ(read.reset.value_or(100) - 100, c.number) << c.text;
  }
  EXPECT_EQ(readRateHeaders("+12.9", std::nullopt, std::nullopt, 100).remaining, 12);
}

TEST(TrustStoreChoice, TheSystemsPlacesUnlessTheVariablesNameOthers) {
  struct Case {
    TrustSources sources;
    TrustStore store;
  };
  const char* none = nullptr;
  auto isFolder = [](const std::string& path) { return path == "/etc/ssl/certs" || path == "/named/dir"; };
  std::vector<Case> cases = {
      // The usual build: a hashed folder and a bundle; the folder alone keeps handshakes fast.
      {{none, none, "/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/certs"}, {"", "/etc/ssl/certs", ""}},
      // A libcurl that knows only a bundle file.
      {{none, none, "/etc/pki/tls/certs/ca-bundle.crt", none}, {"/etc/pki/tls/certs/ca-bundle.crt", "", ""}},
      // A built-in folder that is not there counts as none.
      {{none, none, "/etc/pki/ca.pem", "/missing/certs"}, {"/etc/pki/ca.pem", "", ""}},
      {{"/named/ca.pem", none, "/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/certs"},
       {"/named/ca.pem", "/etc/ssl/certs", ""}},
      {{none, "/named/dir", "/etc/pki/ca.pem", none}, {"", "/named/dir", ""}},
      {{"/named/ca.pem", "/named/dir", "/b.pem", "/etc/ssl/certs"}, {"/named/ca.pem", "/named/dir", ""}},
      {{"", "", "/b.pem", "/etc/ssl/certs"}, {"", "/etc/ssl/certs", ""}},
      {{none, none, none, none}, {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.store.file) + " " + testing::PrintToString(c.store.folder));
    TrustStore chosen = chooseTrustStore(c.sources, isFolder);
    EXPECT_EQ(chosen, c.store) << chosen.file << " | " << chosen.folder;
  }
}

TEST_F(ClientTest, TrustsTheBundleThatSslCertFileNames) {
  FakeApiServer tls(certificatePath("server.pem"), certificatePath("server.key"));
  tls.onJson("/r/x/about", readFixture("about.json"));
  setenv("SSL_CERT_FILE", certificatePath("ca.pem").c_str(), 1);
  auto trusted = Client(tls.base()).community(kContext, "x");
  unsetenv("SSL_CERT_FILE");
  auto refused = Client(tls.base()).community(kContext, "x");
  EXPECT_TRUE(trusted.has_value()) << trusted.error().text;
  EXPECT_FALSE(refused.has_value());
}

TEST(RateRecordOutOfRange, TimesPrintAsUnknownAndNeverOverflow) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const std::string kLongest = "2562047788015215h30m7s";  // kMax seconds
  struct Case {
    int64_t reset;
    std::time_t readAt, notedAt;
    bool refuses;
    std::string note;
  };
  std::vector<Case> cases = {
      {kMax, 100, 100, true, "[rate limit will reset in 2562047788015215h28m27s]"},
      {kMax, 0, 0, true, "[rate limit will reset in " + kLongest + "]"},
      {kMax, 0, -1, true, "[rate limit will reset in " + kLongest + "]"},  // the clock stepped back
      {-kMax, 100, 100, false, "[rate limit was reset " + kLongest + " ago]"},
      // The note in the second of the response is exactly the lowest integer away from the reset.
      {kMin, 100, 100, false, "[rate limit was reset " + kLongest + " ago]"},
      {kMin, 100, 101, false, "[rate limit was reset " + kLongest + " ago]"},
      {kMin, 0, 0, false, "[rate limit was reset " + kLongest + " ago]"},
      {kMin, -1, -1, false, "[rate limit was reset " + kLongest + " ago]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.reset) + " read at " + std::to_string(c.readAt) + ", noted at " +
                 std::to_string(c.notedAt));
    RateRecord read = readRateHeaders("0", "1", std::to_string(c.reset), c.readAt);
    ASSERT_TRUE(read.reset.has_value());
    EXPECT_EQ(read.refuses(c.notedAt), c.refuses);
    EXPECT_FALSE(formatLocalTime(*read.reset).has_value());
    EXPECT_EQ(resetNote(read, c.notedAt), c.note);
  }
  for (int64_t time : {int64_t{1000000000000000000}, int64_t{-1000000000000000000}, kMax, -kMax, int64_t{253402300800}})
    EXPECT_FALSE(formatLocalTime(time).has_value()) << time;
  EXPECT_TRUE(formatLocalTime(253402200000).has_value());  // in the year 9999
}

TEST_F(ClientTest, AcceptsCompressedResponsesAsServersSendThem) {
  const std::string listing = readFixture("top_page2.json");
  auto wrapped = [](std::string text, int times) {
    for (int i = 0; i < times; ++i) text = gzip(text);
    return text;
  };
  struct Case {
    std::string name, encoding, body;
    std::string header = "Content-Encoding";
  };
  std::vector<Case> cases = {
      {"gzip", "gzip", gzip(listing)},
      {"a header name in lower case, as every name comes over HTTP/2", "gzip", gzip(listing), "content-encoding"},
      {"deflate with zlib's wrapping", "deflate", compressed(listing, MAX_WBITS)},
      {"bare deflate", "deflate", compressed(listing, -MAX_WBITS)},
      {"gzip padded with zeros", "gzip", gzip(listing) + std::string(16, '\0')},
      {"two gzip members", "gzip", gzip(listing.substr(0, 5000)) + gzip(listing.substr(5000))},
      {"gzip twice", "gzip, gzip", gzip(gzip(listing))},
      {"the most codings taken", "gzip, gzip, gzip, gzip, gzip", wrapped(listing, 5)},
      {"the last-listed coding undone first", "deflate, gzip", gzip(compressed(listing, -MAX_WBITS))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.on("/r/UpliftingNews/top", [c](const httplib::Request&, httplib::Response& response) {
      response.set_header(c.header, c.encoding);
      response.set_content(c.body, "application/octet-stream");
    });
    Client client(server_.base());
    auto page = client.topPosts(kContext, "UpliftingNews", topOptions(""));
    if (!page) {
      ADD_FAILURE() << page.error().text;
      continue;
    }
    EXPECT_EQ(page->posts.size(), 20u);
    EXPECT_EQ(page->after, "t3_p2x19");
  }
}

TEST(BodyDecoderTest, TakesFiveCodingsAndRefusesASixth) {
  EXPECT_TRUE(BodyDecoder::forEncodings("gzip, gzip, gzip, gzip, gzip").has_value());
  EXPECT_TRUE(BodyDecoder::forEncodings("identity, gzip, , gzip, x-gzip, deflate, gzip").has_value())
      << "identity and empty entries are no codings";
  auto six = BodyDecoder::forEncodings("gzip, gzip, gzip, gzip, gzip, deflate");
  ASSERT_FALSE(six.has_value());
  EXPECT_EQ(six.error(), "too many content encodings");
}

// Handles and body buffers are reused from request to request.
TEST_F(ClientTest, EachResponseHoldsItsOwnBodyAfterALongerOneAndAFailedOne) {
  serveSampleFeed(server_);
  Client client(server_.base());
  auto first = client.topPosts(kContext, "UpliftingNews", topOptions(" "));
  ASSERT_TRUE(first.has_value()) << first.error().text;
  auto about = client.community(kContext, "UpliftingNews");
  ASSERT_TRUE(about.has_value()) << about.error().text;
  EXPECT_TRUE(about->has_value());
  EXPECT_FALSE(client.community(kContext, "Elsewhere").has_value());
  auto again = client.topPosts(kContext, "UpliftingNews", topOptions(" "));
  ASSERT_TRUE(again.has_value()) << again.error().text;
  EXPECT_EQ(again->posts.size(), first->posts.size());
  EXPECT_EQ(again->after, first->after);
}

TEST_F(ClientTest, FollowsTenRedirectsAndFailsOnTheEleventh) {
  for (int i = 0; i < 10; ++i)
    server_.on("/hop" + std::to_string(i), [i](const httplib::Request&, httplib::Response& response) {
      response.status = i % 2 ? 302 : 307;
      response.set_header("Location", "/hop" + std::to_string(i + 1));
    });
  server_.onJson("/hop10", readFixture("about.json"));
  for (const auto& [name, first] : {std::pair{"ten", "/hop1"}, std::pair{"eleven", "/hop0"}})
    server_.on(std::string("/r/") + name + "/about", [first](const httplib::Request&, httplib::Response& response) {
      response.status = 301;
      response.set_header("Location", first);
    });
  Client client(server_.base());
  auto ten = client.community(kContext, "ten");
  EXPECT_TRUE(ten.has_value()) << ten.error().text;
  auto eleven = client.community(kContext, "eleven");
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error().text, "GET " + server_.base() + "/hop9: stopped after 10 redirects");
}

TEST_F(ClientTest, RefusesRedirectsToOtherSchemesAndDowngrades) {
  FakeApiServer tls(certificatePath("server.pem"), certificatePath("server.key"));
  for (const std::string& location :
       std::vector<std::string>{"file:///etc/passwd", "ftp://127.0.0.1/x", server_.base() + "/r/x/about"}) {
    tls.on("/r/x/about", [location](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", location);
    });
    TransportLimits limits;
    limits.caFile = certificatePath("ca.pem");
    Client client(tls.base(), limits);
    auto summary = client.community(kContext, "x");
    ASSERT_FALSE(summary.has_value()) << location;
    EXPECT_TRUE(summary.error().text.starts_with("GET " + tls.base() + "/r/x/about: refusing redirect"))
        << summary.error().text;
  }
  EXPECT_TRUE(server_.requests().empty());
}

// Wherever a failure names an address (the base, a redirect's target, the environment's proxy),
// its password reads "xxxxx", and so does a user name alone (often a token); the requests still
// carry them.
TEST_F(ClientTest, FailureTextsWriteThePasswordInAnAddressAsXxxxx) {
  std::string host = "127.0.0.1:" + std::to_string(server_.port());
  std::string secretBase = "http://user:s3cret@" + host;
  auto redirect = [](FakeApiServer& server, const std::string& path, const std::string& location) {
    server.on(path, [location](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", location);
    });
  };
  redirect(server_, "/r/denied/about", secretBase + "/denied");
  server_.onJson("/denied", R"({"message":"Forbidden"})", 403);
  server_.onJson("/r/closed/about", R"({"message":"Forbidden"})", 403);
  redirect(server_, "/r/token/about", "http://T0KEN@" + host + "/denied");
  redirect(server_, "/r/ftp/about", "ftp://user:s3cret@" + host + "/x");
  redirect(server_, "/r/bad/about", "http://user:s3cret@[bad/x");
  server_.on("/r/limited/about", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("x-ratelimit-remaining", "0");
    response.set_header("x-ratelimit-reset", "600");
    response.set_content(readFixture("about.json"), "application/json");
  });
  FakeApiServer tls(certificatePath("server.pem"), certificatePath("server.key"));
  redirect(tls, "/r/down/about", secretBase + "/x");
  TransportLimits trustingTls;
  trustingTls.caFile = certificatePath("ca.pem");

  auto failureOf = [](Client& client, const std::string& name) {
    auto summary = client.community(kContext, name);
    return summary ? std::string("no failure") : summary.error().text;
  };
  auto failureFrom = [&](const std::string& base, const std::string& name, const TransportLimits& limits = {}) {
    Client client(base, limits);
    return failureOf(client, name);
  };
  // The rate failures end in times.
  auto untilWhen = [](const std::string& text) { return text.substr(0, text.find(" until ")); };
  struct Case {
    std::string what, text, expected;
  };
  Client limited(secretBase);
  std::vector<Case> cases = {
      {"redirected to it", failureFrom(server_.base(), "denied"),
       "GET http://user:xxxxx@" + host + "/denied: 403 Forbidden"},
      {"the base", failureFrom(secretBase, "denied"), "GET http://user:xxxxx@" + host + "/denied: 403 Forbidden"},
      {"a token alone, redirected to", failureFrom(server_.base(), "token"),
       "GET http://xxxxx@" + host + "/denied: 403 Forbidden"},
      {"a token alone in the base", failureFrom("http://T0KEN@" + host, "closed"),
       "GET http://xxxxx@" + host + "/r/closed/about: 403 Forbidden"},
      {"a redirect to another scheme", failureFrom(server_.base(), "ftp"),
       "GET " + server_.base() + "/r/ftp/about: refusing redirect to ftp://user:xxxxx@" + host +
           "/x: only http and https are followed"},
      {"a redirect that does not parse", failureFrom(server_.base(), "bad"),
       "GET " + server_.base() + "/r/bad/about: invalid redirect location http://user:xxxxx@[bad/x"},
      {"a redirect down to plain http", failureFrom(tls.base(), "down", trustingTls),
       "GET " + tls.base() + "/r/down/about: refusing redirect from https to plain http: http://user:xxxxx@" + host +
           "/x"},
      {"a base that does not parse", failureFrom("http://user:s3cret@[bad", "x"),
       "invalid base address http://user:xxxxx@[bad"},
      {"rate limited", untilWhen(failureOf(limited, "limited")),
       "GET http://user:xxxxx@" + host + "/r/limited/about: 200 API rate limit has been exceeded"},
      {"refused for the rate", untilWhen(failureOf(limited, "limited")),
       "GET http://user:xxxxx@" + host + "/r/limited/about: 429 API rate limit still exceeded"},
  };
  struct Proxy {
    std::string address, written;
  };
  for (const auto& proxy : std::vector<Proxy>{{"foo://user:s3cret@127.0.0.1:1", "foo://user:xxxxx@127.0.0.1:1"},
                                              {"foo://T0KEN@127.0.0.1:1", "foo://xxxxx@127.0.0.1:1"},
                                              {"http://user:s3cret@[bad", "http://user:xxxxx@[bad"}}) {
    setenv("http_proxy", proxy.address.c_str(), 1);
    std::string scheme = proxy.address.starts_with("foo") ? "scheme for" : "syntax in";
    cases.push_back(
        {proxy.address, failureFrom(server_.base(), "denied"),
         "GET " + server_.base() + "/r/denied/about: Unsupported proxy " + scheme + " '" + proxy.written + "'"});
    unsetenv("http_proxy");
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.text, c.expected);
    EXPECT_EQ(c.text.find("T0KEN"), std::string::npos);
    EXPECT_EQ(c.text.find("s3cret"), std::string::npos);
  }
  auto requests = server_.requests();
  auto denied = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.path == "/denied"; });
  ASSERT_NE(denied, requests.end());
  EXPECT_EQ(denied->header("Authorization"), "Basic dXNlcjpzM2NyZXQ=");  // user:s3cret
}

TEST_F(ClientTest, UntrustedCertificatesFailBeforeAnyRequest) {
  struct Case {
    std::string certificate;
    std::string host;
  };
  for (const auto& c : std::vector<Case>{{"selfsigned", "127.0.0.1"},
                                         {"wronghost", "127.0.0.1"},
                                         {"expired", "127.0.0.1"},
                                         {"server", "127.0.0.1"}}) {
    FakeApiServer tls(certificatePath(c.certificate + ".pem"), certificatePath(c.certificate + ".key"));
    tls.onJson("/r/x/about", readFixture("about.json"));
    TransportLimits limits;
    if (c.certificate != "server") limits.caFile = certificatePath("ca.pem");  // "server": system CAs only
    Client client(tls.base(), limits);
    auto summary = client.community(kContext, "x");
    ASSERT_FALSE(summary.has_value()) << c.certificate;
    EXPECT_TRUE(summary.error().text.starts_with("GET " + tls.base() + "/r/x/about: ")) << summary.error().text;
    EXPECT_TRUE(tls.requests().empty()) << c.certificate;
    EXPECT_EQ(summary.error().kind, FailureKind::Tls) << summary.error().text;
  }
}

TEST_F(ClientTest, TrustsTheCertificateFolderThatSslCertDirNames) {
  FakeApiServer tls(certificatePath("server.pem"), certificatePath("server.key"));
  tls.onJson("/r/x/about", readFixture("about.json"));
  FakeApiServer untrusted(certificatePath("selfsigned.pem"), certificatePath("selfsigned.key"));
  setenv("SSL_CERT_DIR", certificatePath("ca-folder").c_str(), 1);
  auto trusted = Client(tls.base()).community(kContext, "x");
  auto refused = Client(untrusted.base()).community(kContext, "x");
  unsetenv("SSL_CERT_DIR");
  EXPECT_TRUE(trusted.has_value()) << trusted.error().text;
  EXPECT_FALSE(refused.has_value());
}

TEST_F(ClientTest, TrustPlacesThatAreNotRegularFilesFailAtOnce) {
  FakeApiServer tls(certificatePath("server.pem"), certificatePath("server.key"));
  tls.onJson("/r/x/about", readFixture("about.json"));
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  writeText(dir / "empty.pem", "");
  // A folder whose certificate entry for some issuer is a FIFO beside a good one.
  std::filesystem::copy(certificatePath("ca-folder"), dir / "folder");
  ASSERT_EQ(mkfifo((dir / "folder/0badcafe.0").c_str(), 0600), 0);
  struct Case {
    const char* variable;
    std::string value;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"SSL_CERT_FILE", dir / "fifo", "SSL_CERT_FILE: read " + dir / "fifo" + ": not a regular file"},
      {"SSL_CERT_FILE", dir.path().string(), "SSL_CERT_FILE: open " + dir.path().string() + ": Is a directory"},
      {"SSL_CERT_FILE", dir / "empty.pem", "SSL_CERT_FILE: " + dir / "empty.pem" + ": holds no certificates"},
      {"SSL_CERT_DIR", dir / "folder", "SSL_CERT_DIR: " + dir / "folder/0badcafe.0" + ": not a regular file"},
      {"SSL_CERT_DIR", certificatePath("ca-folder") + ":" + dir / "folder",
       "SSL_CERT_DIR: " + dir / "folder/0badcafe.0" + ": not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    setenv(c.variable, c.value.c_str(), 1);
    auto summary = Client(tls.base()).community(kContext, "x");
    unsetenv(c.variable);
    ASSERT_FALSE(summary.has_value());
    EXPECT_EQ(summary.error().text, "GET " + tls.base() + "/r/x/about: " + c.reason);
  }
  EXPECT_TRUE(tls.requests().empty()) << "nothing is sent without the trust it needs";
}

TEST_F(ClientTest, AFolderOfCertificatesFoundCleanIsReadAgainOnceItChanges) {
  FakeApiServer tls(certificatePath("server.pem"), certificatePath("server.key"));
  tls.onJson("/r/x/about", readFixture("about.json"));
  TempDir dir;
  std::filesystem::copy(certificatePath("ca-folder"), dir / "folder");
  // Only a folder left alone past the time stamps' granularity is trusted to stay as read.
  std::this_thread::sleep_for(1100ms);
  setenv("SSL_CERT_DIR", (dir / "folder").c_str(), 1);
  Client client(tls.base());
  auto clean = client.community(kContext, "x");
  ASSERT_EQ(mkfifo((dir / "folder/0badcafe.0").c_str(), 0600), 0);
  auto changed = client.community(kContext, "x");
  unsetenv("SSL_CERT_DIR");
  EXPECT_TRUE(clean.has_value()) << clean.error().text;
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error().text,
            "GET " + tls.base() + "/r/x/about: SSL_CERT_DIR: " + dir / "folder/0badcafe.0" + ": not a regular file");
}

TEST_F(ClientTest, ACertificateLinkWhoseTargetBecomesAFifoIsRefusedAfterTheFolderWasFoundClean) {
  FakeApiServer tls(certificatePath("server.pem"), certificatePath("server.key"));
  tls.onJson("/r/x/about", readFixture("about.json"));
  TempDir dir;
  // The CA's entry links into another folder, as the system's entries do.
  std::filesystem::create_directories(dir / "folder");
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::copy(certificatePath("ca.pem"), dir / "elsewhere/ca.pem");
  std::string entry;
  for (const auto& found : std::filesystem::directory_iterator(certificatePath("ca-folder")))
    if (found.is_symlink()) entry = found.path().filename();
  ASSERT_FALSE(entry.empty());
  std::filesystem::create_symlink(dir / "elsewhere/ca.pem", dir / ("folder/" + entry));
  std::this_thread::sleep_for(1100ms);
  setenv("SSL_CERT_DIR", (dir / "folder").c_str(), 1);
  auto clean = Client(tls.base()).community(kContext, "x");
  std::filesystem::remove(dir / "elsewhere/ca.pem");
  ASSERT_EQ(mkfifo((dir / "elsewhere/ca.pem").c_str(), 0600), 0);
  // Should the TLS library open the FIFO, each time it reads a few bytes and an end instead of
  // waiting for ever.
  std::atomic<bool> done{false};
  std::thread writer([&done, fifo = dir / "elsewhere/ca.pem"] {
    while (!done) {
      int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      if (!done) (void)!::write(fd, "not a certificate\n", 18);
      ::close(fd);
    }
  });
  // Another server, so that a new connection's handshake looks the CA up.
  FakeApiServer other(certificatePath("server.pem"), certificatePath("server.key"));
  auto changed = Client(other.base()).community(kContext, "x");
  unsetenv("SSL_CERT_DIR");
  // Lets the writer's last open return.
  done = true;
  int reader = ::open((dir / "elsewhere/ca.pem").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (reader >= 0) ::close(reader);
  EXPECT_TRUE(clean.has_value()) << clean.error().text;
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error().text,
            "GET " + other.base() + "/r/x/about: SSL_CERT_DIR: " + dir / ("folder/" + entry) + ": not a regular file");
}

TEST_F(ClientTest, AStalledServerFailsWithinTheLimit) {
  server_.on("/r/x/about", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(4s);
    response.set_content("{}", "application/json");
  });
  TransportLimits limits;
  limits.stalled = 1s;
  Client client(server_.base(), limits);
  auto start = std::chrono::steady_clock::now();
  auto summary = client.community(kContext, "x");
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(summary.has_value());
  EXPECT_LT(took, 3500ms);
  EXPECT_EQ(summary.error().text, "GET " + server_.base() + "/r/x/about: no data received for 1 s");
}

TEST_F(ClientTest, ABodyOverTheCapFailsClearly) {
  server_.onJson("/r/x/about", std::string(size_t{3} * 1024 * 1024, ' ') + "{}");
  TransportLimits limits;
  limits.maxBodyBytes = size_t{1024} * 1024;
  Client client(server_.base(), limits);
  auto summary = client.community(kContext, "x");
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error().text, "GET " + server_.base() + "/r/x/about: response body exceeds 1048576 bytes");
}

TEST_F(ClientTest, AnEmptyNameFailsBeforeSending) {
  Client client(server_.base());
  EXPECT_EQ(client.community(kContext, "").error().text, "name: cannot be empty");
  EXPECT_EQ(client.topPosts(kContext, "", topOptions("")).error().text, "name: cannot be empty");
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace sunmere::reddit
