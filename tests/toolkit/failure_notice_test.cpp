// The failure notice's body: the sentence, then the details' first line with an HTML page reduced
// to its title, cut to 150 characters, escaped only for a service that reads markup; controls
// escaped as the log escapes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/failure_notice.h"

namespace sunmere::toolkit {
namespace {

// The same details go through twice. Without markup they appear untouched. With it, ampersands and
// angle brackets become entities while the quotes stay as they are.
TEST(FailureNoticeBody, MarkupShowsAsWrittenWhetherOrNotTheServiceReadsIt) {
  const std::string details = "GET https://x/r/a?b=1&c=2: 403 <p><b>Forbidden</b></p> \"quoted\"";
  EXPECT_EQ(noticeBody("The server answered 403 (Forbidden).", details, false),
            "The server answered 403 (Forbidden).\n" + details);
  EXPECT_EQ(noticeBody("The server answered 403 (Forbidden).", details, true),
            "The server answered 403 (Forbidden).\nGET https://x/r/a?b=1&amp;c=2: 403 "
            "&lt;p&gt;&lt;b&gt;Forbidden&lt;/b&gt;&lt;/p&gt; \"quoted\"");
}

TEST(FailureNoticeBody, ControlsInTheDetailsAreEscapedAsTheLogEscapesThem) {
  const std::string sentence = "The server answered 500 (Internal Server Error).";
  struct Case {
    std::string what, details, shown;
  };
  for (const auto& c : std::vector<Case>{
           {"terminal controls", "500 \x1b]0;owned\a\x1b[2J", "500 \\x1b]0;owned\\x07\\x1b[2J"},
           {"a carriage return before the line's end", "500 a\rb", "500 a"},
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
  std::string exact(150, 'x');
  EXPECT_EQ(noticeBody(sentence, exact, false), sentence + "\n" + exact);
  // 151 characters are one too many: 149 stay and the ellipsis takes the last place, which makes
  // 150 again.
  EXPECT_EQ(noticeBody(sentence, exact + "y", false), sentence + "\n" + std::string(149, 'x') + "\u2026");
  // A character outside the basic plane that would straddle the cut goes whole.
  std::string astral = std::string(148, 'x') + "\U0001F600" + "tail";
  // Counted as one character the emoji would fit as the 149th. It takes more than one place, so it
  // no longer fits beside the ellipsis and the text ends after 148.
  EXPECT_EQ(noticeBody(sentence, astral, false), sentence + "\n" + std::string(148, 'x') + "\u2026");
  // The cut counts characters as written, before escaping.
  std::string ampersands(151, '&');
  std::string escaped;
  for (int i = 0; i < 149; ++i) escaped += "&amp;";
  // 151 ampersands are cut to 149 and only then escaped, which gives 745 bytes before the
  // ellipsis. Escaping first would cut far sooner and could split an entity.
  EXPECT_EQ(noticeBody(sentence, ampersands, true), sentence + "\n" + escaped + "\u2026");
}

TEST(FailureNoticeBody, DetailsAreTheFirstLineWithAPageReducedToItsTitle) {
  const std::string get = "GET https://x/r/a/about: 500";
  struct Case {
    std::string what, details, shown;
  };
  // The page is reduced before the line is cut, so a title on the page's second line is still
  // found. A leading 500 is dropped from the title because the status line already says it, but
  // 5000 is another word and stays. Inside the title, tags go, entities are decoded and runs of
  // white space become one space. Without a usable title the status line stands alone, and if
  // there is none, the page's own first line is shown.
  for (const auto& c : std::vector<Case>{
           {"a page with a title", get + " <html>\n<head><title>Server Error</title></head><body>x</body></html>",
            get + " Server Error"},
           {"a title that repeats the status", get + " <html><head><title>500 Internal Server Error</title>",
            get + " Internal Server Error"},
           {"a title that only starts like it", get + " <html><title>5000 faults</title>", get + " 5000 faults"},
           {"a doctype, upper case, a title over lines with entities",
            get + " <!DOCTYPE HTML>\n<HTML><TITLE>\n  Down &amp; out &lt;3\n  <b>now</b></TITLE>",
            get + " Down & out <3 now"},
           {"a page without a title: the status line", get + " <html>\n<body><h1>Oops</h1>\n</body></html>", get},
           {"an empty title: the status line", get + " <html><title> </title></html>", get},
           {"a title never closed", get + " <html><title>Gateway", get + " Gateway"},
           {"nothing but a page keeps its first line", "<html><body>x</body></html>\nmore",
            "<html><body>x</body></html>"},
           {"markup that is no page stays", get + " <b>Broken</b> & down", get + " <b>Broken</b> & down"},
           {"the first line only", "GET https://x: 500 first\nsecond\nthird", "GET https://x: 500 first"},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(noticeBody("S.", c.details, false), "S.\n" + c.shown);
  }
}

}  // namespace
}  // namespace sunmere::toolkit
