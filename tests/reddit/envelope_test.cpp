/*
 * Feeds listing and community JSON to the body decoders and checks both outputs of a page decode:
 * the returned page or error, and the callback that sees each PostRecord. Inline inputs are built
 * in layers, with post wrapping bare field text in a t3 child and listingOf wrapping children in a
 * listing, while decode gathers the page and the records together. Larger bodies come from
 * fixtures. The table tests then settle which kinds are skipped or refused, how errors read and
 * which time formats are accepted.
 */
#include "reddit/details/envelope.h"

#include <gtest/gtest.h>

#include <expected>
#include <vector>

#include "fakes/fake_api_server.h"
#include "listing_json.h"

namespace sunmere::reddit {
namespace {

// Both arguments are raw JSON text, so a string value must bring its own quotes, as the default
// does; that is what lets a case pass a bare null for after.
std::string listingOf(const std::string& children, const std::string& after = R"("t3_next")") {
  return listingJson(children, after);
}

// The fields are pasted in unquoted and unchecked, so a case can give a field any JSON type,
// including a wrong one.
std::string post(const std::string& fields) { return R"({"kind": "t3", "data": {)" + fields + "}}"; }

// The page as the program keeps it, and each whole record as the decoder read it.
struct Decoded {
  std::expected<TopPage, std::string> page;
  std::vector<PostRecord> records;
};

// The callback writes into a local by reference, so it must have finished before decodeTopPageBody
// returns; push_back keeps a copy of each record for the checks that follow.
Decoded decode(std::string_view body) {
  Decoded out;
  out.page = decodeTopPageBody(body, [&](const PostRecord& post) { out.records.push_back(post); });
  return out;
}

TEST(Envelope, DecodesTheRealisticPage) {
  auto [page, records] = decode(readFixture("top_page1.json"));
  ASSERT_TRUE(page.has_value()) << page.error();
  ASSERT_EQ(page->posts.size(), 20u);
  ASSERT_EQ(records.size(), 20u);
  EXPECT_EQ(page->after, "t3_p1x19");
  PostView third = page->posts[3];
  EXPECT_EQ(third.id, "p1x03");
  EXPECT_EQ(third.title, "Town &amp; gown: students &lt;3 their new library &gt; the old one") << "kept as sent";
  EXPECT_EQ(third.url, records[3].url);
  EXPECT_EQ(third.author, records[3].author);
  EXPECT_EQ(page->posts[5].numberOfComments, 0);
  EXPECT_FALSE(records[1].edited.has_value());
  // The edit time is one hour after creation. An empty created makes value() throw, so the test
  // cannot pass by comparing two missing times.
  EXPECT_EQ(records[0].edited, records[0].created.value() + 3600);
  EXPECT_FALSE(records[0].body.empty());
}

// Recorded pages mark a post edited without its time: such a page reads whole.
TEST(Envelope, DecodesARecordedPageWithEditedAsTrue) {
  auto [page, records] = decode(readFixture("top_edited.json"));
  ASSERT_TRUE(page.has_value()) << page.error();
  ASSERT_EQ(page->posts.size(), 4u);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(page->after, "t3_p4x03");
  EXPECT_TRUE(records[0].stickied);
  // These three posts keep their creation time although no edit time is known; the fourth carries
  // a real one, so both forms must decode within one page.
  for (size_t i : {0u, 1u, 2u}) {
    EXPECT_FALSE(records[i].edited.has_value()) << i;
    EXPECT_TRUE(records[i].created.has_value()) << i;
  }
  EXPECT_EQ(records[3].edited, 1700410131);
}

TEST(Envelope, ListingRules) {
  // A non-empty error means the row must fail, and posts and after are then not looked at.
  struct Case {
    std::string name, body;
    size_t posts;
    std::string after, error;
  };
  // An unknown kind fails the whole page even after a good post, while known kinds such as t1 and
  // more are passed over: one t3 beside them gives a page of one. Kinds are case-sensitive, so
  // "listing" is refused where "Listing" is read. 18446744073709551616 is 2^64, one more than an
  // unsigned 64-bit integer can hold.
  std::vector<Case> cases = {
      {"unknown child kind fails the page", listingOf(post(R"("id":"a")") + R"(, {"kind": "t9", "data": {}})"), 0, "",
       R"(unrecognized kind: "t9")"},
      {"missing child kind", listingOf(R"({"data": {}})"), 0, "", R"(unrecognized kind: "")"},
      {"other known kinds are skipped",
       listingOf(post(R"("id":"a")") + R"(, {"kind": "t1", "data": {"x": 1}}, {"kind": "more", "data": {}})"), 1,
       "t3_next", ""},
      {"null after", listingOf(post(R"("id":"a")"), "null"), 1, "", ""},
      {"another known kind gives an empty page", R"({"kind": "t5", "data": {"id": "x"}})", 0, "", ""},
      {"unknown top kind", R"({"kind": "listing", "data": {}})", 0, "", R"(unrecognized kind: "listing")"},
      {"first value only", listingOf(post(R"("id":"a")")) + " trailing {", 1, "t3_next", ""},
      {"empty body", "", 0, "", "unexpected end of JSON input"},
      {"wrong field type", listingOf(post(R"("num_comments": "12")")), 0, "",
       R"(decoding t3 field "num_comments": cannot use string as integer)"},
      {"fractional integer", listingOf(post(R"("score": 1.5)")), 0, "",
       R"(decoding t3 field "score": cannot use number as integer)"},
      {"integer past 64 bits", listingOf(post(R"("score": 18446744073709551616)")), 0, "", "invalid JSON"},
      {"title not text", listingOf(post(R"("title": ["x"])")), 0, "",
       R"(decoding t3 field "title": cannot use array as string)"},
      {"children not a list", R"({"kind": "Listing", "data": {"children": {}}})", 0, "",
       R"(decoding Listing field "children": cannot use object as array)"},
      {"not an object", "[1, 2]", 0, "", "cannot decode array as a thing envelope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = decodeTopPageBody(c.body);
    // Errors are matched as prefixes, so a row fixes the start of the text and leaves any detail
    // after it free.
    if (!c.error.empty()) {
      if (page) ADD_FAILURE() << "decoded, expected " << c.error;
      else EXPECT_TRUE(page.error().starts_with(c.error)) << page.error();
      continue;
    }
    if (!page) {
      ADD_FAILURE() << page.error();
      continue;
    }
    EXPECT_EQ(page->posts.size(), c.posts);
    EXPECT_EQ(page->after, c.after);
  }
}

TEST(Envelope, TimesComeAsNumbersTextFlagsOrNothing) {
  struct Case {
    std::string value;
    OptionalTime expected;
    bool fails = false;
  };
  // Fractions are cut toward zero: -1.5 gives -1, where rounding down would give -2. A text time
  // is moved to UTC first, so 23:15:23.5 at +01:00 is 22:15:23 and equals the row above it. Bare
  // true is accepted without a time, but the quoted "true" is a text that is no date and fails.
  std::vector<Case> cases = {
      {"1700000123.75", 1700000123},
      {"-1.5", -1},
      {"false", std::nullopt},
      {"true", std::nullopt},  // edited, the time not given
      {"null", std::nullopt},
      {R"("2023-11-14T22:15:23Z")", 1700000123},
      {R"("2023-11-14T23:15:23.5+01:00")", 1700000123},
      {R"("yesterday")", std::nullopt, true},
      {R"("true")", std::nullopt, true},
      {"1e999", std::nullopt, true},
      {"[1700000123]", std::nullopt, true},
      {"{}", std::nullopt, true},
  };
  // Both keys go through the same twelve values, so created_utc must accept flags and null just as
  // edited does.
  for (std::string_view key : {"created_utc", "edited"}) {
    for (const auto& c : cases) {
      std::string field = "\"" + std::string(key) + "\": " + c.value;
      SCOPED_TRACE(field);
      auto [page, records] = decode(listingOf(post(field)));
      if (c.fails) {
        EXPECT_FALSE(page.has_value());
        continue;
      }
      if (!page) {
        ADD_FAILURE() << page.error();
        continue;
      }
      const PostRecord& read = records.at(0);
      // Two empty optionals compare equal, so this also covers the rows that succeed without a
      // time.
      EXPECT_EQ(key == "edited" ? read.edited : read.created, c.expected);
    }
  }
  // A field that is absent altogether must end like one that is null: decoded, with no time.
  auto missing = decode(listingOf(post(R"("id": "a")")));
  ASSERT_TRUE(missing.page.has_value());
  EXPECT_FALSE(missing.records.at(0).created.has_value());
  EXPECT_FALSE(missing.records.at(0).edited.has_value());
}

TEST(Envelope, CommunitySummary) {
  auto record = decodeCommunityBody(readFixture("about.json"));
  ASSERT_TRUE(record.has_value()) << record.error();
  // The result has two layers: the outer one says whether the body decoded, the inner one whether
  // it held a community. The t2 body below decodes but leaves the inner layer empty, while a t5
  // with a field of the wrong type fails in the outer one.
  ASSERT_TRUE(record->has_value());
  EXPECT_EQ((*record)->displayNamePrefixed, "r/UpliftingNews");
  EXPECT_EQ((*record)->created, 1307061523);
  EXPECT_EQ((*record)->activeUsers, 1234);
  auto other = decodeCommunityBody(R"({"kind": "t2", "data": {"name": "someone"}})");
  ASSERT_TRUE(other.has_value());
  EXPECT_FALSE(other->has_value());
  EXPECT_FALSE(decodeCommunityBody(R"({"kind": "t5", "data": {"subscribers": "many"}})").has_value());
}

}  // namespace
}  // namespace sunmere::reddit
