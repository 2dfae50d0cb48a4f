#include "headlines/details/link_target.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "capture_stderr.h"
#include "headlines/details/headers_window.h"
#include "log/address_redaction.h"
#include "log/log.h"

namespace sunmere::headlines {
namespace {

enum class Outcome { Opens, Refused, Unparsable };

struct LinkCase {
  std::string url;
  Outcome outcome;
  std::string detail;  // the exact opener argument, the refusal's reason or the parse error
};

// What building a row for the URL logs about it, and the target its link got.
struct RowOutcome {
  std::vector<std::string> lines;
  std::string printedLink;
};

RowOutcome buildRowFor(const std::string& url) {
  reddit::PostRecord post;
  post.title = "t";
  post.url = url;
  RowOutcome row;
  std::string out = captureStderr([&] { row.printedLink = buildHeadersList({post}, {}).box->printedForm(); });
  for (auto& message : logMessages(out))
    if (message.starts_with("url.Parse err") || message.starts_with("SetURLFromString err") ||
        message.starts_with("Refusing to open post URL"))
      row.lines.push_back(message);
  return row;
}

TEST(LinkTarget, EachPostUrlParsesIsRefusedOrOpensAsExactlyOneValidUri) {
  using enum Outcome;
  const std::vector<LinkCase> cases = {
      {"https://www.example-news.org/stories/p1x00", Opens, "https://www.example-news.org/stories/p1x00"},
      {"HTTPS://Example.ORG/x", Opens, "https://example.org/x"},
      {"http://example.org:8080", Opens, "http://example.org:8080"},
      {"https://example.org/a?q=1&b=%20#frag", Opens, "https://example.org/a?q=1&b=%20#frag"},
      {"https://example.com/a b", Opens, "https://example.com/a%20b"},
      {"https://en.example.org/wiki/Müller", Opens, "https://en.example.org/wiki/M%C3%BCller"},
      {"https://example.org/<b>\"q\"", Opens, "https://example.org/%3Cb%3E%22q%22"},
      {"https://example.org/a\\b{c}|^`", Opens, "https://example.org/a%5Cb%7Bc%7D%7C%5E%60"},
      {"https://example.org/?q=a b&x=<>#f g#h", Opens, "https://example.org/?q=a%20b&x=%3C%3E#f%20g%23h"},
      {"https://example.org/[x]?[y]#[z]", Opens, "https://example.org/%5Bx%5D?%5By%5D#%5Bz%5D"},
      {"https://example.org/%E2%82%AC%2F 100% %zz", Opens, "https://example.org/%E2%82%AC%2F%20100%25%20%25zz"},
      {"https://user:p w@[::1]:8443/x", Opens, "https://user:p%20w@[::1]:8443/x"},
      {"https://bücher.example/", Opens, "https://xn--bcher-kva.example/"},
      {"--version", Refused, "not an absolute URL"},
      {"/r/UpliftingNews/comments/abc/x/", Refused, "not an absolute URL"},
      {"", Refused, "not an absolute URL"},
      {"javascript:alert(1)", Refused, "only http and https links are opened"},
      {"file:///etc/passwd", Refused, "only http and https links are opened"},
      {"steam://run/123", Refused, "only http and https links are opened"},
      {"https:///etc/shadow", Refused, "no host"},
      {"http:example.org", Refused, "no host"},
      {"https://example.org/\x01", Unparsable, "invalid control character in URL"},
      {"https://example.org/\n--x", Unparsable, "invalid control character in URL"},
      {"https://example.org/a\x7F", Unparsable, "invalid control character in URL"},
      {"http://[::1", Unparsable, "Expected ']' to match '[' in hostname"},
      {"https://exa mple.org", Unparsable, "Invalid hostname (contains invalid characters)"},
      {"http://example.org:65536/", Unparsable, "Invalid port or port number out of range"},
      {"-https://example.org", Unparsable, "Relative URL's path component contains ':' before any '/'"},
      {"1http://example.org", Unparsable, "Relative URL's path component contains ':' before any '/'"},
      {" https://example.org", Unparsable, "Relative URL's path component contains ':' before any '/'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    RowOutcome row = buildRowFor(c.url);
    std::string quoted = log::quoted(c.url);
    switch (c.outcome) {
      case Opens:
        EXPECT_EQ(row.lines, std::vector<std::string>{});
        EXPECT_NE(row.printedLink.find("Hyperlink{\"t\" -> " + log::quoted(log::redactAddress(c.detail)) + "}"),
                  std::string::npos)
            << row.printedLink;
        // Written back once, it reads back as itself.
        EXPECT_EQ(safeLinkTarget(c.detail).value_or("refused"), c.detail);
        break;
      case Refused:
        EXPECT_EQ(row.lines, std::vector<std::string>{"Refusing to open post URL " + quoted + ": " + c.detail});
        EXPECT_NE(row.printedLink.find("Hyperlink{\"t\" -> none}"), std::string::npos) << row.printedLink;
        break;
      case Unparsable:
        EXPECT_EQ(row.lines, (std::vector<std::string>{"url.Parse err parse " + quoted + ": " + c.detail,
                                                       "SetURLFromString err parse " + quoted + ": " + c.detail}));
        EXPECT_NE(row.printedLink.find("Hyperlink{\"t\" -> none}"), std::string::npos) << row.printedLink;
        break;
    }
  }
  std::string longUrl = "https://example.org/" + std::string(100000, 'a');
  EXPECT_EQ(safeLinkTarget(longUrl).value_or(""), longUrl);
}

TEST(LinkTarget, APasswordInAPostUrlIsLoggedAsXxxxxAndOpenedAsItCame) {
  struct Case {
    std::string url, logged;
  };
  for (const auto& c : std::vector<Case>{{"https://user:s3cret@example.org/x", "https://user:xxxxx@example.org/x"},
                                         {"ftp://user:s3cret@example.org/x", "ftp://user:xxxxx@example.org/x"},
                                         {"http://user:s3cret@[::1", "http://user:xxxxx@[::1"}}) {
    SCOPED_TRACE(c.url);
    reddit::PostRecord post;
    post.url = c.url;
    EXPECT_NE(post.printedForm().find("url:" + log::quoted(c.logged)), std::string::npos) << post.printedForm();
    RowOutcome row = buildRowFor(c.url);
    std::string rowLog = row.printedLink;
    for (const auto& line : row.lines) rowLog += "\n" + line;
    EXPECT_NE(rowLog.find(log::quoted(c.logged)), std::string::npos) << rowLog;
    EXPECT_EQ(rowLog.find("s3cret"), std::string::npos) << rowLog;
  }
  EXPECT_EQ(safeLinkTarget("https://user:s3cret@example.org/x").value_or(""), "https://user:s3cret@example.org/x");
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
