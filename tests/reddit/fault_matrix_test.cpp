// The client against servers that misbehave: every row ends in a clear failure text, within
// the limits, with the body it holds bounded by the cap.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "fakes/fake_api_server.h"
#include "fakes/raw_server.h"
#include "gzip.h"
#include "reddit/client.h"
#include "reddit/envelope.h"

namespace sunmere::reddit {
namespace {

using namespace std::chrono_literals;

std::string response(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

struct Row {
  std::string name;
  RawServer::Script script;
  std::string error;  // a regular expression for what follows "GET URL: "
};

TEST(FaultMatrix, EveryMisbehavingServerEndsInAClearFailureWithinTheLimits) {
  const std::string bomb = gzip(std::string(64 * 1024 * 1024, '\0'));
  const std::string listing = readFixture("top_page1.json");
  std::vector<Row> rows = {
      {"body far over the cap",
       [](int fd) { RawServer::send(fd, response("200 OK", "", std::string(4 * 1024 * 1024, ' '))); },
       "response body exceeds 1048576 bytes"},
      {"gzip bomb",
       [&](int fd) { RawServer::send(fd, response("200 OK", "Content-Encoding: gzip\r\n", bomb)); },
       "response body exceeds 1048576 bytes"},
      {"short body for its Content-Length",
       [](int fd) { RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"kind\":"); },
       "transfer closed with 992 bytes remaining to read"},
      {"connection reset mid-body",
       [&](int fd) {
         RawServer::send(fd, response("200 OK", "", listing).substr(0, 30000));
         std::this_thread::sleep_for(50ms);
         RawServer::resetConnection(fd);
       },
       "(Recv failure: Connection reset by peer|transfer closed with .* bytes remaining to read)"},
      {"stall before headers", [](int) { std::this_thread::sleep_for(3s); }, "no data received for 1 s"},
      {"stall mid-body",
       [&](int fd) {
         RawServer::send(fd, response("200 OK", "", listing).substr(0, 5000));
         std::this_thread::sleep_for(3s);
       },
       "no data received for 1 s"},
      {"one byte every 1.5 seconds",
       [&](int fd) {
         std::string bytes = response("200 OK", "", listing);
         for (size_t i = 0; i < 4 && i < bytes.size(); ++i) {
           RawServer::send(fd, bytes.substr(i, 1));
           std::this_thread::sleep_for(1500ms);
         }
       },
       "no data received for 1 s"},
      {"HTML 403", [](int fd) { RawServer::send(fd, response("403 Forbidden", "Content-Type: text/html\r\n", "<html><h1>Forbidden</h1></html>")); },
       "403 <html><h1>Forbidden</h1></html>"},
      {"HTML 429", [](int fd) { RawServer::send(fd, response("429 Too Many Requests", "Content-Type: text/html\r\n", "<html>slow down</html>")); },
       "429 <html>slow down</html>"},
      {"HTML 503", [](int fd) { RawServer::send(fd, response("503 Service Unavailable", "", "<html>down</html>")); },
       "503 <html>down</html>"},
      {"redirect loop", [](int fd) { RawServer::send(fd, response("302 Found", "Location: /r/x/about\r\n", "")); },
       "stopped after 10 redirects"},
      {"redirect to file:", [](int fd) { RawServer::send(fd, response("302 Found", "Location: file:///etc/passwd\r\n", "")); },
       "refusing redirect to file:///etc/passwd: only http and https are followed"},
      {"not an HTTP response", [](int fd) { RawServer::send(fd, "SSH-2.0-OpenSSH_9.2\r\n"); },
       "(Unsupported HTTP/1 subversion in response|Weird server reply|.*HTTP.*)"},
  };
  TransportLimits limits;
  limits.maxBodyBytes = 1024 * 1024;
  limits.stalled = 1s;
  limits.wholeRequest = 6s;
  for (const auto& row : rows) {
    RawServer server(row.script);
    Client client(server.base(), limits);
    auto start = std::chrono::steady_clock::now();
    auto summary = client.community(RequestContext{}, "x");
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(summary.has_value()) << row.name;
    std::string prefix = "GET " + server.base() + "/r/x/about: ";
    const std::string& text = summary.error().text;
    EXPECT_TRUE(text.starts_with(prefix)) << row.name << ": " << text;
    EXPECT_TRUE(std::regex_match(text.substr(std::min(prefix.size(), text.size())), std::regex(row.error)))
        << row.name << ": " << text;
    EXPECT_LT(took, limits.stalled + 2s) << row.name;
    std::printf("%-36s %5lld ms  %s\n", row.name.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()), text.c_str());
  }
}

TEST(FaultMatrix, BadJsonInAGoodResponseFailsCleanly) {
  std::string post = R"({"kind":"t3","data":{"id":"a","FIELD":VALUE}})";
  auto page = [&](const std::string& field, const std::string& value) {
    std::string child = std::regex_replace(std::regex_replace(post, std::regex("FIELD"), field), std::regex("VALUE"), value);
    return R"({"kind":"Listing","data":{"after":"t3_a","children":[)" + child + "]}}";
  };
  std::vector<std::string> numericFields = {"score", "num_comments", "subreddit_subscribers", "upvote_ratio",
                                            "created_utc", "edited"};
  std::vector<std::string> textFields = {"name", "title", "url", "selftext", "author", "permalink", "subreddit"};
  std::vector<std::string> flagFields = {"spoiler", "locked", "over_18", "is_self", "saved", "stickied", "likes"};
  for (const auto& field : numericFields)
    for (std::string value : {"1e999", "18446744073709551616", "\"12\"", "[1]", "{}"})
      EXPECT_FALSE(decodeListingBody(page(field, value)).has_value()) << field << "=" << value;
  for (const auto& field : textFields)
    for (std::string value : {"12", "true", "[\"x\"]", "{}", "\"bad \xff utf-8\""})
      EXPECT_FALSE(decodeListingBody(page(field, value)).has_value()) << field << "=" << value;
  for (const auto& field : flagFields)
    for (std::string value : {"1", "\"true\"", "[]"})
      EXPECT_FALSE(decodeListingBody(page(field, value)).has_value()) << field << "=" << value;

  // Every prefix of a real listing (every 7th byte of it) fails without a crash.
  std::string listing = readFixture("top_page1.json");
  for (size_t length = 0; length < listing.size(); length += 7)
    ASSERT_FALSE(decodeListingBody(std::string_view(listing).substr(0, length)).has_value()) << length;
  EXPECT_TRUE(decodeListingBody(listing).has_value());
}

}  // namespace
}  // namespace sunmere::reddit
