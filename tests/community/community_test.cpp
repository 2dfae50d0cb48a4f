/*
 * Runs the header and items flows against a loopback server with the sample feed; between them the
 * tests check results, log messages, the queries that reach the server and the cursor left in the
 * preferences. Every test gets its own server, client and temporary folder from the fixture. A
 * test that needs another answer adds a route for the same path later, which overrides the sample
 * one.
 */
#include "community/community_queries.h"

#include <gtest/gtest.h>

#include "capture_stderr.h"
#include "fakes/fake_api_server.h"
#include "temp_dir.h"

namespace sunmere::community {
namespace {

const reddit::RequestContext kContext;

class CommunityQueries : public testing::Test {
 protected:
  void SetUp() override {
    // A fixed zone makes the local creation time the same on every machine: CET is one hour ahead
    // of UTC and CEST two, so a date in June prints as +0200 CEST.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    serveSampleFeed(server_);
  }
  // Declared before the client, which needs its base address while being constructed and is
  // destroyed first.
  FakeApiServer server_;
  reddit::Client client_{server_.base()};
  TempDir dir_;
};

TEST_F(CommunityQueries, HeaderLogsTheSummaryFollowedByAnEmptyLine) {
  reddit::Result<reddit::CommunityRecord> record;
  std::string out = captureStderr([&] { record = runHeaderLogin(client_, kContext, "UpliftingNews"); });
  ASSERT_TRUE(record.has_value()) << record.error().text;
  EXPECT_EQ(logMessages(out),
            (std::vector<std::string>{
                "r/UpliftingNews was created on 2011-06-03 02:38:43 +0200 CEST and has 19876543 subscribers.",
                "",
            }));
}

TEST_F(CommunityQueries, HeaderPrintsACreationTimeOutOfRangeAsUnknown) {
  // 1e18 seconds fits a 64-bit integer but is about 32 billion years, more than the int year of a
  // tm can hold; the negative value goes as far the other way.
  for (std::string created : {"1e18", "-1e18"}) {
    SCOPED_TRACE(created);
    server_.onJson(
        "/r/UpliftingNews/about",
        R"({"kind":"t5","data":{"display_name_prefixed":"r/x","subscribers":3,"created_utc":)" + created + "}}");
    std::string out =
        captureStderr([&] { ASSERT_TRUE(runHeaderLogin(client_, kContext, "UpliftingNews").has_value()); });
    EXPECT_EQ(logMessages(out).at(0), "r/x was created on an unknown date and has 3 subscribers.");
  }
}

TEST_F(CommunityQueries, HeaderHandsFailuresUpUnchangedWithoutLogging) {
  server_.onJson("/r/UpliftingNews/about", R"({"message": "Forbidden"})", 403);
  reddit::Result<reddit::CommunityRecord> record;
  std::string out = captureStderr([&] { record = runHeaderLogin(client_, kContext, "UpliftingNews"); });
  ASSERT_FALSE(record.has_value());
  EXPECT_EQ(record.error().text, "GET " + server_.base() + "/r/UpliftingNews/about: 403 Forbidden");
  EXPECT_EQ(out, "");
}

TEST_F(CommunityQueries, ItemsMoveTheCursorOnePagePerFlow) {
  toolkit::Preferences preferences(dir_.path().string());
  preferences.setString(kCursorKey, " ");
  reddit::Result<TwoPages> pages;
  std::string out = captureStderr([&] { pages = runItemsLogin(client_, kContext, preferences, "UpliftingNews"); });
  ASSERT_TRUE(pages.has_value()) << pages.error().text;
  EXPECT_EQ(pages->first.front().id, "p1x00");
  EXPECT_EQ(pages->second.front().id, "p2x00");
  EXPECT_EQ(logMessages(out), (std::vector<std::string>{
                                  "runItemsLogin Preferences",
                                  "Preferences resp.After  ",
                                  "Preferences SetString resp.After t3_p1x19",
                                  "return after SetString",
                              }));
  // What is stored is the cursor that ends the first page, not the second, so the next run fetches
  // page 2 again: pages 1 and 2, then 2 and 3.
  EXPECT_EQ(preferences.string(kCursorKey), "t3_p1x19");

  pages = runItemsLogin(client_, kContext, preferences, "UpliftingNews");
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(pages->first.front().id, "p2x00");
  EXPECT_EQ(preferences.string(kCursorKey), "t3_p2x19");
  // The raw query has + for the space in the initial cursor. t3_p1x19 appears twice because it
  // fetches the second page of the first run and the first page of the second.
  EXPECT_EQ(server_.queriesOf("/top"),
            (std::vector<std::string>{"after=+&limit=20&t=all", "after=t3_p1x19&limit=20&t=all",
                                      "after=t3_p1x19&limit=20&t=all", "after=t3_p2x19&limit=20&t=all"}));
}

TEST_F(CommunityQueries, TheEndOfTheListingStoresAnEmptyCursor) {
  toolkit::Preferences preferences(dir_.path().string());
  preferences.setString(kCursorKey, "t3_p2x19");
  auto pages = runItemsLogin(client_, kContext, preferences, "UpliftingNews");
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(pages->first.front().id, "p3x00");
  EXPECT_EQ(preferences.string(kCursorKey), "");
  // Page 3 gives no further cursor, so the second request leaves out "after" and the server
  // answers with page 1 again.
  EXPECT_EQ(server_.queriesOf("/top"), (std::vector<std::string>{"after=t3_p2x19&limit=20&t=all", "limit=20&t=all"}));
}

TEST_F(CommunityQueries, AFailedPageStoresNothing) {
  toolkit::Preferences preferences(dir_.path().string());
  preferences.setString(kCursorKey, "t3_p1x19");
  // The first request, after t3_p1x19, succeeds and leads to t3_p2x19, which gets the 503. The run
  // thus fails halfway, with one page already read, and the cursor must stay where it was.
  server_.on("/r/UpliftingNews/top", [](const httplib::Request& request, httplib::Response& response) {
    response.status = request.get_param_value("after") == "t3_p2x19" ? 503 : 200;
    response.set_content(response.status == 200 ? readFixture("top_page2.json") : "upstream down", "text/plain");
  });
  reddit::Result<TwoPages> pages;
  std::string out = captureStderr([&] { pages = runItemsLogin(client_, kContext, preferences, "UpliftingNews"); });
  ASSERT_FALSE(pages.has_value());
  EXPECT_EQ(pages.error().text,
            "GET " + server_.base() + "/r/UpliftingNews/top?after=t3_p2x19&limit=20&t=all: 503 upstream down");
  EXPECT_EQ(logMessages(out).back(), "return after TopPosts again");
  EXPECT_EQ(preferences.string(kCursorKey), "t3_p1x19");

  // Now the first request fails: it is answered with status 200, but one child of an unknown kind
  // makes the whole page an error.
  server_.onJson("/r/UpliftingNews/top",
                 R"({"kind": "Listing", "data": {"children": [{"kind": "t3", "data": {}}, {"kind": "x"}]}})");
  out = captureStderr([&] { pages = runItemsLogin(client_, kContext, preferences, "UpliftingNews"); });
  ASSERT_FALSE(pages.has_value());
  EXPECT_EQ(pages.error().text, "unrecognized kind: \"x\"");
  EXPECT_EQ(logMessages(out).back(), "return after TopPosts");
  EXPECT_EQ(preferences.string(kCursorKey), "t3_p1x19");
}

}  // namespace
}  // namespace sunmere::community
