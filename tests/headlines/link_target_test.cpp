#include "headlines/link_target.h"

#include <gtest/gtest.h>

namespace sunmere::headlines {
namespace {

TEST(LinkTarget, OpensOnlyPlainWebAddresses) {
  struct Case {
    std::string url;
    std::string target;  // empty: refused
    bool unparsable = false;
  };
  std::vector<Case> cases = {
      {"https://www.example-news.org/stories/p1x00", "https://www.example-news.org/stories/p1x00"},
      {"http://Example.ORG", "http://Example.ORG/"},
      {"https://example.org/a?q=1&b=%20#frag", "https://example.org/a?q=1&b=%20#frag"},
      {"HTTPS://example.org/x", "https://example.org/x"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"steam://run/123", ""},
      {"/r/UpliftingNews/comments/x", ""},
      {"-https://example.org", ""},
      {"--help", ""},
      {"https://example.org/a b", ""},
      {" https://example.org", ""},
      {"https://example.org/\x01", ""},
      {"https://example.org/\n--x", ""},
      {"https:///nohost", "https://nohost/"},
      {"https://exa mple.org", ""},
      {"http://[::1", "", true},
      {"", "", true},
  };
  for (const auto& c : cases) {
    auto target = safeLinkTarget(c.url);
    if (c.target.empty()) {
      EXPECT_FALSE(target.has_value()) << c.url << " -> " << *target;
      if (!target && c.unparsable) {
        EXPECT_TRUE(target.error().unparsable) << c.url;
      }
    } else {
      ASSERT_TRUE(target.has_value()) << c.url << ": " << target.error().reason;
      EXPECT_EQ(*target, c.target);
    }
  }
  std::string longUrl = "https://example.org/" + std::string(100000, 'a');
  EXPECT_EQ(safeLinkTarget(longUrl).value_or(""), longUrl);
}

TEST(TitleForDisplay, DecodesTheThreeEscapesOnce) {
  struct Case {
    std::string title, shown;
  };
  for (const auto& c : std::vector<Case>{{"Town &amp; gown", "Town & gown"},
                                         {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},
                                         {"&amp;lt;", "&lt;"},
                                         {"&quot;x&quot; &#39;", "&quot;x&quot; &#39;"},
                                         {"AT&T & co &amp", "AT&T & co &amp"},
                                         {"", ""}})
    EXPECT_EQ(titleForDisplay(c.title), c.shown);
}

}  // namespace
}  // namespace sunmere::headlines
