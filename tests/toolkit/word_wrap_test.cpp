#include "toolkit/details/word_wrap.h"

#include <gtest/gtest.h>

namespace sunmere::toolkit {
namespace {

// One unit per character (UTF-8 continuation bytes take no room).
double characters(std::string_view text) {
  double count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST(WordWrap, BreaksAtLineFeedsWhitespaceAndInsideLongWords) {
  struct Case {
    std::string text;
    double width;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases = {
      {"Author: alice\nNumberOfComments: 12", 40, {"Author: alice", "NumberOfComments: 12"}},
      {"one two three", 9, {"one two", "three"}},
      {"one two three", 7, {"one two", "three"}},
      {"one  two", 4, {"one ", "two"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, {"\xc3\xa9\xc3\xa9", "\xc3\xa9"}},
      {"", 10, {""}},
      {"a\n\nb", 10, {"a", "", "b"}},
      {"x", 0, {"x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
    EXPECT_EQ(wrapText(c.text, c.width, characters), c.lines);
  }
}

// A hostile author name: one word of 100,000 characters. Every line measures only pieces
// about a line long, never the whole rest of the text.
TEST(WordWrap, AHugeWordCostsCloseToItsLength) {
  const std::string word(100000, 'w');
  size_t measured = 0;
  auto counting = [&](std::string_view piece) {
    measured += piece.size();
    return characters(piece);
  };
  auto lines = wrapText("Author: " + word + "\nNumberOfComments: 1", 80, counting);
  ASSERT_EQ(lines.size(), 1 + 1250 + 1u);
  EXPECT_EQ(lines[0], "Author:");
  EXPECT_EQ(lines[1], word.substr(0, 80));
  EXPECT_EQ(lines[1250], word.substr(0, 80));
  EXPECT_EQ(lines.back(), "NumberOfComments: 1");
  EXPECT_LT(measured, 40 * word.size());
}

}  // namespace
}  // namespace sunmere::toolkit
