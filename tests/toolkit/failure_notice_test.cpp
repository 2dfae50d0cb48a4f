// The failure notice's body: the sentence, then the details cut to a few hundred characters,
// escaped only for a service that reads markup; controls escaped as the log escapes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/failure_notice.h"

namespace sunmere::toolkit {
namespace {

TEST(FailureNoticeBody, MarkupShowsAsWrittenWhetherOrNotTheServiceReadsIt) {
  const std::string details = "GET https://x/r/a?b=1&c=2: 403 <html><b>Forbidden</b></html> \"quoted\"";
  EXPECT_EQ(noticeBody("The server answered 403 (Forbidden).", details, false),
            "The server answered 403 (Forbidden).\n" + details);
  EXPECT_EQ(noticeBody("The server answered 403 (Forbidden).", details, true),
            "The server answered 403 (Forbidden).\nGET https://x/r/a?b=1&amp;c=2: 403 "
            "&lt;html&gt;&lt;b&gt;Forbidden&lt;/b&gt;&lt;/html&gt; \"quoted\"");
}

TEST(FailureNoticeBody, ControlsInTheDetailsAreEscapedAsTheLogEscapesThem) {
  const std::string sentence = "The server answered 500 (Internal Server Error).";
  struct Case {
    std::string what, details, shown;
  };
  for (const auto& c : std::vector<Case>{
           {"terminal controls", "500 \x1b]0;owned\a\x1b[2J", "500 \\x1b]0;owned\\x07\\x1b[2J"},
           {"a line feed and a carriage return", "500 a\nb\rc", "500 a\\nb\\rc"},
           {"a C1 control and a right-to-left override", "500 \u0085x\u202Ey", "500 \\u0085x\\u202ey"},
           {"a byte that is not UTF-8", "500 \xff", "500 \\xff"},
           {"a tab and emoji stay", "500 a\tb \U0001F600", "500 a\tb \U0001F600"},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(noticeBody(sentence, c.details, false), sentence + "\n" + c.shown);
  }
}

TEST(FailureNoticeBody, LongDetailsEndInAnEllipsisAndNeverSplitACharacter) {
  const std::string sentence = "No answer: www.reddit.com took too long to respond.";
  std::string exact(300, 'x');
  EXPECT_EQ(noticeBody(sentence, exact, false), sentence + "\n" + exact);
  EXPECT_EQ(noticeBody(sentence, exact + "y", false), sentence + "\n" + std::string(299, 'x') + "\u2026");
  // A character outside the basic plane that would straddle the cut goes whole.
  std::string astral = std::string(298, 'x') + "\U0001F600" + "tail";
  EXPECT_EQ(noticeBody(sentence, astral, false), sentence + "\n" + std::string(298, 'x') + "\u2026");
  // The cut counts characters as written, before escaping.
  std::string ampersands(301, '&');
  std::string escaped;
  for (int i = 0; i < 299; ++i) escaped += "&amp;";
  EXPECT_EQ(noticeBody(sentence, ampersands, true), sentence + "\n" + escaped + "\u2026");
}

}  // namespace
}  // namespace sunmere::toolkit
