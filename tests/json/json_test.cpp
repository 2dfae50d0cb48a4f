#include <gtest/gtest.h>

#include "json/first_value.h"
#include "json/writer.h"

namespace sunmere::json {
namespace {

TEST(FirstValue, ReadsOnlyTheFirstValue) {
  struct Case {
    std::string text;
    std::string minified;  // empty: an error
  };
  std::vector<Case> cases = {
      {R"({"a":1} trailing garbage {)", R"({"a":1})"},
      {"  [1, \"]\", {\"b\": [2]}] [3]", R"([1,"]",{"b":[2]}])"},
      {R"("a \" } string" 5)", R"("a \" } string")"},
      {"12 13", "12"},
      {"true false", "true"},
      {"", ""},
      {" \n\t", ""},
      {R"({"a": )", ""},
      {"{\"a\" 1}", ""},
  };
  ReusableParser reused;  // one for all cases, as a thread keeps it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ReusableParser fresh;
    for (auto value : {parseFirstValue(fresh, c.text), parseFirstValue(reused, c.text)}) {
      if (c.minified.empty()) {
        EXPECT_FALSE(value.has_value()) << c.text;
      } else {
        EXPECT_TRUE(value.has_value()) << value.error();
        if (value) {
          EXPECT_EQ(simdjson::minify(*value), c.minified);
        }
      }
    }
  }
  ReusableParser parser;
  EXPECT_EQ(parseFirstValue(parser, "").error(), "unexpected end of JSON input");
}

TEST(ReusableParser, DocumentsGrowingPastItsRoomAndShrinkingAgainParseWhole) {
  auto document = [](size_t items) {
    std::string text = "[";
    for (size_t i = 0; i < items; ++i) text += (i ? "," : "") + std::string("{\"n\":") + std::to_string(i) + "}";
    return text + "]";
  };
  ReusableParser parser;
  EXPECT_TRUE(parser.parse("").error()) << "nothing to parse, with no room made yet";
  for (size_t items : {10u, 40000u, 20u, 120000u, 5u}) {  // up to about 1.3 MB
    std::string text = document(items);
    simdjson::dom::array array;
    ASSERT_FALSE(parser.parse(text).get(array)) << items;
    ASSERT_EQ(array.size(), items);
    int64_t last = -1;
    ASSERT_FALSE(array.at(items - 1)["n"].get(last));
    EXPECT_EQ(last, static_cast<int64_t>(items - 1));
  }
  EXPECT_TRUE(parser.parse("[1,").error()) << "a broken text after good ones still fails";
}

TEST(ReusableParser, TheSameTextAgainIsNotParsedAgainButAnyOtherTextIs) {
  ReusableParser parser;
  auto number = [&](const std::string& text) {
    int64_t n = -1;
    return parser.parse(text)["n"].get(n) ? -1 : n;
  };
  EXPECT_EQ(number(R"({"n":1})"), 1);
  EXPECT_EQ(number(R"({"n":1})"), 1);
  EXPECT_EQ(number(R"({"n":2})"), 2) << "the same length, other bytes";
  EXPECT_TRUE(parser.parse(R"({"n":2)").error());
  EXPECT_TRUE(parser.parse(R"({"n":2)").error()) << "a failed parse is not kept";
  EXPECT_EQ(number(R"({"n":2})"), 2);
  parser.releaseRoom();
  EXPECT_EQ(number(R"({"n":2})"), 2) << "the text kept went with the room";
  EXPECT_EQ(number(R"({"n":3})"), 3);
}

TEST(FirstValue, DeepNestingFailsCleanly) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  ReusableParser parser;
  auto value = parseFirstValue(parser, deep);
  ASSERT_FALSE(value.has_value());
  EXPECT_NE(value.error().find("invalid JSON"), std::string::npos) << value.error();
}

TEST(Writer, EscapesStringsLikeThePreferencesFile) {
  struct Case {
    std::string text, written;
  };
  std::vector<Case> cases = {
      {"plain", R"("plain")"},
      {" ", R"(" ")"},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"back\\slash\nline\ttab\r", R"("back\\slash\nline\ttab\r")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"caf\xc3\xa9 \xe2\x80\xa8", "\"caf\xc3\xa9 \\u2028\""},
      {"bad \xff", R"("bad \ufffd")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    appendString(out, c.text);
    EXPECT_EQ(out, c.written);
  }
}

TEST(Writer, WritesTheShortestNumberThatReadsBack) {
  struct Case {
    double value;
    std::string written;
  };
  std::vector<Case> cases = {
      {7.9, "7.9"},
      {21, "21"},
      {-0.0, "-0"},
      {0, "0"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1e6, "1000000"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {0.1 + 0.2, "0.30000000000000004"},
      {9007199254740993.0, "9007199254740992"},
      {-2.5e-10, "-2.5e-10"},
      {1.5e300, "1.5e+300"},
      // Integral values past 2^53 get the shortest digits too, not every digit of their value.
      {12345678901234567890.0, "12345678901234567000"},
      {-1.8446744073709552e19, "-18446744073709552000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {9007199254740994.0, "9007199254740994"},
      {123.456, "123.456"},
      {1.234e-6, "0.000001234"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value));
    std::string out;
    appendNumber(out, c.value);
    EXPECT_EQ(out, c.written) << c.value;
  }
}

}  // namespace
}  // namespace sunmere::json
