// The client against servers that misbehave: every row ends in a clear failure text, within
// the limits, with the body it holds bounded by the cap.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>
#include <thread>

#include "fakes/fake_api_server.h"
#include "fakes/raw_server.h"
#include "gzip.h"
#include "listing_json.h"
#include "reddit/client.h"
#include "reddit/details/envelope.h"

namespace sunmere::reddit {
namespace {

using namespace std::chrono_literals;

// The length is counted from the body as sent, compressed or not, so the framing is right and a
// row's fault lies only where its script puts it. Each line in headers must end with its own CRLF,
// because Content-Length follows directly.
std::string response(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Apart from the script, the error and the kind, the members have defaults that suit a plain HTTP
// row under the shared limits.
struct Row {
  std::string name;
  RawServer::Script script;
  // It has to match the whole remainder of the text, not just a part of it.
  std::string error;  // a regular expression for what follows "GET URL: "
  FailureKind kind;
  // Changes the limits for this row alone, since the loop hands it a copy.
  std::function<void(TransportLimits&)> adjust = [](TransportLimits&) {};
  // The longest the client's call may take. It sits below the shared whole-request limit of 6 s,
  // so a row that ends only by that limit fails here.
  std::chrono::milliseconds within{3000};
  std::string scheme = "http";
};

// Sends until the client stops reading.
void sendEndlessly(int fd, const std::string& head, const std::string& line) {
  RawServer::send(fd, head);
  // MSG_NOSIGNAL makes a send to a closed connection return an error instead of raising SIGPIPE,
  // which would end the test process. That error is also what ends the loop.
  while (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0) {
  }
}

TEST(FaultMatrix, EveryMisbehavingServerEndsInAClearFailureWithinTheLimits) {
  // 64 MiB of zeros pack into a small fraction of that size, so only a cap counted on the decoded
  // bytes stops this body at 1 MiB.
  const std::string bomb = gzip(std::string(size_t{64} * 1024 * 1024, '\0'));
  const std::string listing = readFixture("top_page1.json");
  // The texts carry exact numbers that follow from the scripts. In the short body row, {"kind": is
  // 8 bytes of a promised 1000, which leaves the 992 in the error. Changing a script or a shared
  // limit therefore means changing its row's text too.
  std::vector<Row> rows = {
      {"body far over the cap",
       [](int fd) { RawServer::send(fd, response("200 OK", "", std::string(size_t{4} * 1024 * 1024, ' '))); },
       "response body exceeds 1048576 bytes", FailureKind::UnexpectedAnswer},
      {"gzip bomb", [&](int fd) { RawServer::send(fd, response("200 OK", "Content-Encoding: gzip\r\n", bomb)); },
       "response body exceeds 1048576 bytes", FailureKind::UnexpectedAnswer},
      {"short body for its Content-Length",
       [](int fd) { RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"kind\":"); },
       "transfer closed with 992 bytes remaining to read", FailureKind::ConnectionLost},
      {"connection reset mid-body",
       [&](int fd) {
         RawServer::send(fd, response("200 OK", "", listing).substr(0, 30000));
         // Gives the client time to take in part of the body, because a reset can discard data
         // still under way. Which of the two accepted errors appears depends on that timing.
         std::this_thread::sleep_for(50ms);
         RawServer::resetConnection(fd);
       },
       "(Recv failure: Connection reset by peer|transfer closed with .* bytes remaining to read)",
       FailureKind::ConnectionLost},
      {"stall before headers", [](int) { std::this_thread::sleep_for(3s); }, "no data received for 1 s",
       FailureKind::Timeout},
      {"stall mid-body",
       [&](int fd) {
         RawServer::send(fd, response("200 OK", "", listing).substr(0, 5000));
         // Staying silent for 3 s with the connection open outlasts the 1 s stall limit, so the
         // client has to give up by itself rather than see a close.
         std::this_thread::sleep_for(3s);
       },
       "no data received for 1 s", FailureKind::Timeout},
      {"one byte every 1.5 seconds",
       [&](int fd) {
         std::string bytes = response("200 OK", "", listing);
         // The gap of 1.5 s is longer than the stall limit, so the client should give up after the
         // first byte. The bound of four keeps the script from dripping out the whole listing.
         for (size_t i = 0; i < 4 && i < bytes.size(); ++i) {
           RawServer::send(fd, bytes.substr(i, 1));
           std::this_thread::sleep_for(1500ms);
         }
       },
       "no data received for 1 s", FailureKind::Timeout},
      {"HTML 403",
       [](int fd) {
         RawServer::send(fd,
                         response("403 Forbidden", "Content-Type: text/html\r\n", "<html><h1>Forbidden</h1></html>"));
       },
       "403 <html><h1>Forbidden</h1></html>", FailureKind::ServiceStatus},
      {"HTML 429",
       [](int fd) {
         // With no rate headers to go by, this 429 is expected as an ordinary ServiceStatus
         // failure, not as RateLimit.
         RawServer::send(fd,
                         response("429 Too Many Requests", "Content-Type: text/html\r\n", "<html>slow down</html>"));
       },
       "429 <html>slow down</html>", FailureKind::ServiceStatus},
      {"HTML 503", [](int fd) { RawServer::send(fd, response("503 Service Unavailable", "", "<html>down</html>")); },
       "503 <html>down</html>", FailureKind::ServiceStatus},
      {"redirect loop", [](int fd) { RawServer::send(fd, response("302 Found", "Location: /r/x/about\r\n", "")); },
       "stopped after 10 redirects", FailureKind::RedirectLoop},
      {"redirect to file:",
       [](int fd) { RawServer::send(fd, response("302 Found", "Location: file:///etc/passwd\r\n", "")); },
       "refusing redirect to file:///etc/passwd: only http and https are followed", FailureKind::Unexplained},
      {"not an HTTP response", [](int fd) { RawServer::send(fd, "SSH-2.0-OpenSSH_9.2\r\n"); },
       "(Unsupported HTTP/1 subversion in response|Weird server reply|.*HTTP.*)", FailureKind::UnexpectedAnswer},
      {"redirect hops each under the stall limit",
       [](int fd) {
         // Each hop waits 0.7 s, under the 1 s stall limit, so only the limit on the whole request
         // can end this. The waits add up to 2.8 s after four hops and 3.5 s after five, which
         // puts the 3 s limit inside the fifth hop, before the ten redirects are used up.
         std::this_thread::sleep_for(700ms);
         RawServer::send(fd, response("302 Found", "Location: /r/x/about\r\n", ""));
       },
       "request not finished within 3 s", FailureKind::Timeout,
       [](TransportLimits& limits) { limits.wholeRequest = 3s; }, 4000ms},
      {"TLS handshake never answered", [](int) {}, "TLS handshake timeout", FailureKind::Timeout,
       [](TransportLimits& limits) {
         limits.tlsHandshake = 1s;
         // Raised above the handshake limit. At the shared 1 s both limits would run out together,
         // and the error could name either one.
         limits.stalled = 5s;
       },
       2500ms, "https"},
      {"endless chunked trailers",
       [](int fd) {
         // The body is already complete here: a chunk of 2 bytes, then the closing empty chunk.
         // Only trailer lines follow, 1007 bytes each, so about 260 of them reach the 262144 byte
         // limit, which shows that trailers count as headers.
         sendEndlessly(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n2\r\n{}\r\n0\r\n",
                       "X-T: " + std::string(1000, 't') + "\r\n");
       },
       "response headers exceed 262144 bytes", FailureKind::UnexpectedAnswer},
      {"endless header lines",
       [](int fd) { sendEndlessly(fd, "HTTP/1.1 200 OK\r\n", "X-H: " + std::string(1000, 'h') + "\r\n"); },
       "response headers exceed 262144 bytes", FailureKind::UnexpectedAnswer},
      {"truncated gzip stream",
       [&](int fd) {
         std::string packed = gzip(listing);
         // Content-Length fits the half that is sent, so as HTTP the transfer is complete, and
         // only the decompressor can tell that the stream stops early.
         RawServer::send(fd, response("200 OK", "Content-Encoding: gzip\r\n", packed.substr(0, packed.size() / 2)));
       },
       "response body truncated: the compressed stream ends early", FailureKind::UnexpectedAnswer},
      {"gzip that is not gzip",
       [&](int fd) { RawServer::send(fd, response("200 OK", "Content-Encoding: gzip\r\n", listing)); },
       "badly encoded response body: incorrect header check", FailureKind::UnexpectedAnswer},
      {"cut bare deflate stream",
       [&](int fd) {
         // Negative window bits ask zlib for raw deflate, which has neither header nor checksum.
         // The missing end of the stream is then the only sign that half of it is gone.
         std::string bare = compressed(listing, -MAX_WBITS);
         RawServer::send(fd, response("200 OK", "Content-Encoding: deflate\r\n", bare.substr(0, bare.size() / 2)));
       },
       "response body truncated: the compressed stream ends early", FailureKind::UnexpectedAnswer},
      {"one content coding too many",
       [&](int fd) {
         std::string packed = listing;
         // Each pass wraps the one before, giving six real layers for the six codings in the
         // header. The body is thus well formed, and the number of codings is the one reason to
         // refuse it.
         for (int i = 0; i < 6; ++i) packed = gzip(packed);
         RawServer::send(fd, response("200 OK", "Content-Encoding: gzip, gzip, gzip, gzip, gzip, gzip\r\n", packed));
       },
       // libcurl counts the codings too, and refuses first.
       "Reject response due to more than 5 content encodings", FailureKind::UnexpectedAnswer},
      {"an encoding never offered",
       [&](int fd) { RawServer::send(fd, response("200 OK", "Content-Encoding: br\r\n", listing)); },
       "unsupported content encoding \"br\"", FailureKind::UnexpectedAnswer},
      {"Content-Length not a number",
       [&](int fd) {
         // A value that starts with digits must not be read as 12. It is quoted in the error,
         // while the row below, with no digits at all, gets a different text that leaves the value
         // out.
         RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\nConnection: close\r\n\r\n" + listing);
       },
       "invalid Content-Length: 12abc", FailureKind::UnexpectedAnswer},
      {"Content-Length not a number at all",
       [&](int fd) {
         RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: abc\r\nConnection: close\r\n\r\n" + listing);
       },
       "Invalid Content-Length: value", FailureKind::UnexpectedAnswer},
  };
  // The stall limit is far below the whole-request limit, so a silent server is reported as a
  // stall, and well within the default 3 s a row may take.
  TransportLimits limits;
  limits.maxBodyBytes = size_t{1024} * 1024;
  limits.stalled = 1s;
  limits.wholeRequest = 6s;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Declared before the client and so destroyed after it: the server outlives the connections
    // the client holds.
    RawServer server(row.script);
    TransportLimits rowLimits = limits;
    row.adjust(rowLimits);
    // Drops the leading "http" and keeps "://" with the address, so the https row makes the client
    // open a TLS handshake with a server that speaks none.
    std::string base = row.scheme + server.base().substr(4);
    Client client(base, rowLimits);
    // A steady clock, so a change of the system time cannot distort the measured duration.
    auto start = std::chrono::steady_clock::now();
    auto summary = client.community(RequestContext{}, "x");
    auto took = std::chrono::steady_clock::now() - start;
    if (summary.has_value()) {
      ADD_FAILURE() << row.name << ": succeeded";
      // A successful result has no error to read, so the checks below must be skipped.
      continue;
    }
    // The failure names the URL first asked for, also when redirects came in between.
    std::string prefix = "GET " + base + "/r/x/about: ";
    const std::string& text = summary.error().text;
    EXPECT_TRUE(text.starts_with(prefix)) << row.name << ": " << text;
    // The min keeps substr from throwing when the text is shorter than the prefix; the row then
    // compares an empty rest and fails as an ordinary mismatch.
    EXPECT_TRUE(std::regex_match(text.substr(std::min(prefix.size(), text.size())), std::regex(row.error)))
        << row.name << ": " << text;
    EXPECT_EQ(summary.error().kind, row.kind) << row.name << ": " << text;
    if (row.kind != FailureKind::ServiceStatus) {
      // The host is the bare address, without scheme or port. ServiceStatus rows are left out, so
      // nothing is required of their host.
      EXPECT_EQ(summary.error().host, "127.0.0.1") << row.name;
    }
    EXPECT_LT(took, row.within) << row.name;
    std::printf("%-36s %5lld ms  %s\n", row.name.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                text.c_str());
  }
}

// Eight bytes 400 ms apart take 3.2 s, more than three stall limits, while no single gap comes
// near 1 s. A client that counted only body bytes or finished header lines would time out here.
TEST(FaultMatrix, EveryReceivedByteCountsForTheStallLimitHeaderBytesToo) {
  const std::string about = readFixture("about.json");
  // There is no Connection: close here, and the length marks where the body ends, so the
  // connection can stay open for a second request.
  const std::string whole = "Content-Length: " + std::to_string(about.size()) + "\r\n\r\n" + about;
  auto drip = [&](int fd) {
    RawServer::send(fd, "HTTP/1.1 200 OK\r\nX-Slow: ");
    // One header line that takes several stall limits to arrive.
    for (char c : std::string("abcdefgh")) {
      std::this_thread::sleep_for(400ms);
      RawServer::send(fd, std::string(1, c));
    }
    RawServer::send(fd, "\r\n" + whole);
  };
  // On a new connection, and on one the first request leaves open for the second.
  RawServer server([&](int fd) {
    drip(fd);
    // Answers again only if another request arrives on this same connection; an empty read ends
    // the script.
    if (!RawServer::readRequest(fd).empty()) drip(fd);
  });
  TransportLimits limits;
  limits.stalled = 1s;
  // One client serves both passes, since a new one for the second would have no open connection to
  // reuse.
  Client client(server.base(), limits);
  for (const char* connection : {"new", "reused"}) {
    SCOPED_TRACE(connection);
    auto summary = client.community(RequestContext{}, "x");
    EXPECT_TRUE(summary.has_value()) << summary.error().text;
  }
}

// An interim response's headers are its own: neither its rate budget nor its coding is the
// final response's.
TEST(FaultMatrix, AnInterimResponseLeavesNothingOfItsOwnBehind) {
  const std::string about = readFixture("about.json");
  for (const char* interim : {"100 Continue", "103 Early Hints"}) {
    SCOPED_TRACE(interim);
    RawServer server([&](int fd) {
      // The interim block ends at its blank line, and the real response follows at once. If its
      // coding carried over, the plain body would be unpacked as gzip and fail; if its budget
      // carried over, the client would take the remaining count of 0 as its own and refuse to ask
      // again.
      RawServer::send(fd, std::string("HTTP/1.1 ") + interim +
                              "\r\nx-ratelimit-remaining: 0\r\nx-ratelimit-used: 100\r\nx-ratelimit-reset: 600\r\n"
                              "Content-Encoding: gzip\r\n\r\n" +
                              response("200 OK", "", about));
    });
    Client client(server.base());
    auto summary = client.community(RequestContext{}, "x");
    ASSERT_TRUE(summary.has_value()) << summary.error().text;
    EXPECT_FALSE(client.rateRecord().refuses(std::time(nullptr)));
  }
}

TEST(FaultMatrix, BadJsonInAGoodResponseFailsCleanly) {
  // FIELD and VALUE are replaced by raw text, so a value brings its own quotes. A dollar sign in a
  // value would be taken by regex_replace as a group reference.
  std::string post = R"({"kind":"t3","data":{"id":"a","FIELD":VALUE}})";
  auto page = [&](const std::string& field, const std::string& value) {
    std::string child =
        std::regex_replace(std::regex_replace(post, std::regex("FIELD"), field), std::regex("VALUE"), value);
    return listingJson(child, R"("t3_a")");
  };
  std::vector<std::string> numericFields = {"score",        "num_comments", "subreddit_subscribers",
                                            "upvote_ratio", "created_utc",  "edited"};
  std::vector<std::string> textFields = {"name", "title", "url", "selftext", "author", "permalink", "subreddit"};
  std::vector<std::string> flagFields = {"spoiler", "locked", "over_18", "is_self", "saved", "stickied", "likes"};
  // Nothing is converted or clamped: the text "12" is not taken as 12, and numbers too large for a
  // double or for 64 bits fail. The two time fields are in the list because "12" is no date
  // either.
  for (const auto& field : numericFields)
    for (std::string value : {"1e999", "18446744073709551616", "\"12\"", "[1]", "{}"})
      EXPECT_FALSE(decodeTopPageBody(page(field, value)).has_value()) << field << "=" << value;
  // The last value holds the byte 0xFF, which cannot occur in UTF-8, so a string with broken
  // encoding fails the page instead of being passed on.
  for (const auto& field : textFields)
    for (std::string value : {"12", "true", "[\"x\"]", "{}", "\"bad \xff utf-8\""})
      EXPECT_FALSE(decodeTopPageBody(page(field, value)).has_value()) << field << "=" << value;
  // Flags take JSON booleans only; neither 1 nor the quoted "true" stands in for one.
  for (const auto& field : flagFields)
    for (std::string value : {"1", "\"true\"", "[]"})
      EXPECT_FALSE(decodeTopPageBody(page(field, value)).has_value()) << field << "=" << value;

  // Every prefix of a real listing (every 7th byte of it) fails without a crash.
  std::string listing = readFixture("top_page1.json");
  // Starts with the empty body and stops short of the full length, so every piece tried is
  // incomplete. The step of 7 keeps the run short while the cuts still fall inside names, strings
  // and numbers.
  for (size_t length = 0; length < listing.size(); length += 7)
    EXPECT_FALSE(decodeTopPageBody(std::string_view(listing).substr(0, length)).has_value()) << length;
  // Shows that the failures above come from the cuts and not from the fixture itself.
  EXPECT_TRUE(decodeTopPageBody(listing).has_value());
}

}  // namespace
}  // namespace sunmere::reddit
