#include "log/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "capture_stderr.h"
#include "log/address_redaction.h"

namespace sunmere::log {
namespace {

TEST(LogLine, HeaderFormsCarryFullPathThenBaseName) {
  std::string out = captureStderr([] {
    setHeaderForm(HeaderForm::FullPath);
    writeLine("/src/shell/startup.cpp", 12, "first");
    setHeaderForm(HeaderForm::BaseName);
    writeLine("/src/shell/startup.cpp", 13, "second\n");
    writeLine("/src/shell/startup.cpp", 14, "");
  });
  auto lines = splitLines(out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[0],
                               std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} /src/shell/startup\.cpp:12: first)")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} startup\.cpp:13: second)")))
      << lines[1];
  // A message that ends in a newline gets no second one.
  EXPECT_EQ(out.find("second\n\n"), std::string::npos);
  EXPECT_TRUE(lines[2].ends_with("startup.cpp:14: ")) << lines[2];
}

TEST(LogLine, JoinsValuesWithSingleSpacesInTheirPrintedForms) {
  struct Case {
    std::string joined, expected;
  };
  std::vector<Case> cases = {
      {join("os.Args", std::vector<std::string>{"/usr/local/bin/app", "-x"}), "os.Args [/usr/local/bin/app -x]"},
      {join("os.Args", std::vector<std::string>{}), "os.Args []"},
      {join("Preferences ApplicationLuckyNumber", 21), "Preferences ApplicationLuckyNumber 21"},
      {join("n", -7L, 0u), "n -7 0"},
      {join("Preferences SetString resp.After", " "), "Preferences SetString resp.After  "},
      {join("header ", "x"), "header  x"},
      {join(std::string("os.Executable():") + "/opt/x/app"), "os.Executable():/opt/x/app"},
      {join("flags", true, false), "flags true false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.joined, c.expected);
  }
}

TEST(LogLine, QuotesTextWithBackslashEscapes) {
  struct Case {
    std::string text, expected;
  };
  std::vector<Case> cases = {
      {"UpliftingNews", "\"UpliftingNews\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\r", "\"a\\nb\\tc\\r\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},
      {"bad \xff\xc3", "\"bad \\xff\\xc3\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(log::quoted(c.text), c.expected);
  }
}

TEST(LogLine, TextFromOutsideCannotForgeALineOrDriveTheTerminal) {
  struct Case {
    std::string name, message, written;
  };
  std::vector<Case> cases = {
      {"line feed forging a fatal line", "GET u: 500 x\n2026/12/15 10:00:00 main.go:1: fine",
       "GET u: 500 x\\n2026/12/15 10:00:00 main.go:1: fine"},
      {"carriage return", "a\rb", "a\\rb"},
      {"terminal title and clear", "\x1b]0;owned\a\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      {"delete and C1 controls",
       "a\x7f \xc2\x9b"
       "2J \xc2\x85",
       "a\\x7f \\u009b2J \\u0085"},
      {"bidirectional embeddings, overrides and pops", "\u202a1\u202b2\u202c3\u202dx.exe\u202e",
       "\\u202a1\\u202b2\\u202c3\\u202dx.exe\\u202e"},
      {"bidirectional isolates", "\u2066a\u2067b\u2068c\u2069", "\\u2066a\\u2067b\\u2068c\\u2069"},
      {"direction marks", "\u200ea\u200fb\u061c", "\\u200ea\\u200fb\\u061c"},
      {"line and paragraph separators forging a line", "x\u20282026/12/15 10:00:00 main.go:1: fine\u2029",
       "x\\u20282026/12/15 10:00:00 main.go:1: fine\\u2029"},
      {"their neighbours stay, the emoji joiner too", "\u061b\u200d\u2027\u202f\u2070",
       "\u061b\u200d\u2027\u202f\u2070"},
      {"invalid UTF-8 stays visible", "bad \xff\xc3", "bad \\xff\\xc3"},
      {"encoded surrogates and overlong forms are no UTF-8", "\xed\xa0\x80 \xe0\x80\x80 \xf0\x80\x80\x80",
       "\\xed\\xa0\\x80 \\xe0\\x80\\x80 \\xf0\\x80\\x80\\x80"},
      {"the forms at their edges are", "\xed\x9f\xbf \xe0\xa0\x80 \xf0\x90\x80\x80",
       "\xed\x9f\xbf \xe0\xa0\x80 \xf0\x90\x80\x80"},
      {"tab and printable UTF-8 unchanged", "a\tb caf\xc3\xa9 \xc2\xa0", "a\tb caf\xc3\xa9 \xc2\xa0"},
      {"the program's own closing newlines", "r/x was created.\n\n", "r/x was created.\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = captureStderr([&] { writeLine("f.cpp", 1, c.message); });
    std::string header = out.substr(0, out.find("f.cpp:1: ") + 9);
    EXPECT_EQ(out.substr(header.size()), c.written + (c.written.ends_with('\n') ? "" : "\n"));
  }
}

TEST(AddressRedaction, WritesThePasswordOrAUserAloneAsXxxxx) {
  struct Case {
    std::string address, written;
  };
  std::vector<Case> cases = {
      {"http://user:s3cret@host/r/x/about", "http://user:xxxxx@host/r/x/about"},
      {"https://user:s3cret@host:8443", "https://user:xxxxx@host:8443"},
      {"HTTP://User:S3cret@Host?q#f", "HTTP://User:xxxxx@Host?q#f"},
      {"http://user:@host/", "http://user:xxxxx@host/"},
      {"http://:s3cret@host/", "http://:xxxxx@host/"},
      {"http://us%40er:s3%3Acr%2Fet@host/", "http://us%40er:xxxxx@host/"},
      {"http://user:s3:cr@et@host/", "http://user:xxxxx@host/"},
      {"http://user:s3cret@[::1]:8443/x", "http://user:xxxxx@[::1]:8443/x"},
      {"ftp://user:s3cret@host/file", "ftp://user:xxxxx@host/file"},
      {"//user:s3cret@host/moved", "//user:xxxxx@host/moved"},
      // Addresses that do not parse: a bad host, a bad scheme.
      {"http://user:s3cret@[bad/x", "http://user:xxxxx@[bad/x"},
      {"1http://user:s3cret@host", "1http://user:xxxxx@host"},
      // No password: the user-info may be a token, and is written whole as xxxxx; an encoded
      // colon is part of the user name.
      {"https://user@host/x", "https://xxxxx@host/x"},
      {"http://ghp_T0KEN@[::1]:8443/", "http://xxxxx@[::1]:8443/"},
      {"http://user%3Aname@host/", "http://xxxxx@host/"},
      // No user-info, or an empty one.
      {"http://@host/", "http://@host/"},
      {"https://www.reddit.com/r/UpliftingNews/top.json?after=t3_x&limit=20&t=all",
       "https://www.reddit.com/r/UpliftingNews/top.json?after=t3_x&limit=20&t=all"},
      // An "@" after the authority belongs to the path, query or fragment.
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"http://host?to=user:pw@mail", "http://host?to=user:pw@mail"},
      {"http://host:80#a:b@c", "http://host:80#a:b@c"},
      {"/redirect?to=http://user:pw@host", "/redirect?to=http://user:pw@host"},
      // No authority at all.
      {"mailto:user:pw@host", "mailto:user:pw@host"},
      {"r/UpliftingNews/about", "r/UpliftingNews/about"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(redactAddress(c.address), c.written);
  }
}

TEST(LogLine, LinesFromManyThreadsNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::string payload(3000, 'x');
  std::string out = captureStderr([&] {
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) writeLine("t.cpp", t, std::to_string(t) + payload);
      });
    for (auto& thread : threads) thread.join();
  });
  auto lines = splitLines(out);
  ASSERT_EQ(lines.size(), size_t{kThreads} * kLines);
  std::regex whole(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} t\.cpp:(\d): (\d)x{3000})");
  for (const auto& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, whole)) << line.substr(0, 80);
    EXPECT_EQ(match[1], match[2]);
  }
}

TEST(LogFatal, LogsTheTextAndExitsWithStatusOneFromAnyThread) {
  EXPECT_EXIT(fatalAt("f.cpp", 3, "GET https://x/r/a: 500 boom"), testing::ExitedWithCode(1),
              R"(f\.cpp:3: GET https://x/r/a: 500 boom)");
  EXPECT_EXIT(
      {
        std::thread([] { fatalAt("f.cpp", 4, "from a worker"); }).join();
        std::abort();
      },
      testing::ExitedWithCode(1), "from a worker");
}

TEST(LogFatal, TheFailingThreadsNoticeHearsTheTextOnceItIsLoggedAndOthersHearNothing) {
  static constexpr FatalNotice::Hook kTell = [](std::string_view sentence, std::string_view text) {
    std::fprintf(stderr, "told: [%.*s] %.*s\n", static_cast<int>(sentence.size()), sentence.data(),
                 static_cast<int>(text.size()), text.data());
  };
  EXPECT_EXIT(
      {
        FatalNotice notice(kTell);
        fatalAt("f.cpp", 5, "boom");
      },
      testing::ExitedWithCode(1), "^[^\n]* f\\.cpp:5: boom\ntold: \\[\\] boom\n$");
  // The sentence reaches the notice only, never the log.
  EXPECT_EXIT(
      {
        FatalNotice notice(kTell);
        fatalAt("f.cpp", 5, "boom", "It broke.");
      },
      testing::ExitedWithCode(1), "^[^\n]* f\\.cpp:5: boom\ntold: \\[It broke\\.\\] boom\n$");
  EXPECT_EXIT(
      {
        FatalNotice notice(kTell);
        std::thread([] { fatalAt("f.cpp", 6, "elsewhere"); }).join();
      },
      testing::ExitedWithCode(1), "^[^\n]* f\\.cpp:6: elsewhere\n$");
  EXPECT_EXIT(
      {
        { FatalNotice ended(kTell); }
        fatalAt("f.cpp", 7, "after");
      },
      testing::ExitedWithCode(1), "^[^\n]* f\\.cpp:7: after\n$");
}

// While the notice is on its way, other threads go on: their lines are dropped, and an end they
// ask for (a quit signal, the last window closed) comes sooner but still as a failure.
TEST(LogFatal, NothingAfterTheTextCanTurnTheFailureIntoSuccess) {
  EXPECT_EXIT(
      {
        FatalNotice notice([](std::string_view, std::string_view) {
          std::thread([] {
            writeLine("main.cpp", 1, "theSunmere main end");
            endProcess(0);
          }).join();
        });
        fatalAt("f.cpp", 8, "boom");
      },
      testing::ExitedWithCode(1), "^[^\n]* f\\.cpp:8: boom\n$");
  EXPECT_EXIT(
      {
        FatalNotice notice([](std::string_view, std::string_view) {
          std::thread([] { fatalAt("g.cpp", 1, "a second failure"); }).join();
        });
        fatalAt("f.cpp", 9, "boom");
      },
      testing::ExitedWithCode(1), "^[^\n]* f\\.cpp:9: boom\n$");
  EXPECT_EXIT(endProcess(0), testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace sunmere::log
