#include <gtest/gtest.h>

#include <chrono>

#include "capture_stderr.h"
#include "prefs/first_run_defaults.h"
#include "prefs/is_file_present.h"
#include "temp_dir.h"

namespace sunmere::prefs {
namespace {

using namespace std::chrono_literals;

TEST(IsFilePresent, AnswersFromTheFileStatus) {
  TempDir dir;
  writeText(dir / "file", "x");
  std::filesystem::create_directories(dir / "folder");
  std::filesystem::create_symlink("loop", dir / "loop");
  struct Case {
    std::string path;
    bool present;
    std::string suffix;
    bool waits;
  };
  std::vector<Case> cases = {
      {dir / "file", true, " exists", false},
      {dir / "folder", true, " exists", false},
      {dir / "missing", false, " does NOT exist, sleep", true},
      {dir / "file/child", false, " MIGHT exist", false},
      {dir / "loop/child", false, " MIGHT exist", false},
      {dir / std::string(5000, 'n'), false, " MIGHT exist", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 80));
    bool present = false;
    auto start = std::chrono::steady_clock::now();
    std::string out = captureStderr([&] { present = isFilePresent(c.path, 300ms); });
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(present, c.present) << c.path.substr(0, 80);
    EXPECT_EQ(logMessages(out), std::vector<std::string>{c.path + c.suffix});
    EXPECT_EQ(waited >= 300ms, c.waits) << c.path.substr(0, 80);
  }
}

TEST(FirstRunDefaults, LogsTwoReadsAndStoresTheFirstCursor) {
  TempDir dir;
  std::string out;
  {
    toolkit::Preferences preferences(dir.path().string());
    out = captureStderr([&] { writeFirstRunDefaults(preferences); });
    EXPECT_EQ(readText(dir / "preferences.json"), "{\"resp.After\":\" \"}\n");
  }
  EXPECT_EQ(logMessages(out), (std::vector<std::string>{
                                  "Preferences InitWithFallback 21",
                                  "Preferences ApplicationLuckyNumber 21",
                                  "Preferences RegularExpression ",
                                  "Preferences NOT present!",
                                  "Preferences SetString resp.After  ",
                              }));

  writeText(dir / "preferences.json", R"({"ApplicationLuckyNumber":7.9,"RegularExpression":"^a.b$"})");
  toolkit::Preferences preferences(dir.path().string());
  out = captureStderr([&] { writeFirstRunDefaults(preferences); });
  auto messages = logMessages(out);
  EXPECT_EQ(messages[1], "Preferences ApplicationLuckyNumber 7");
  EXPECT_EQ(messages[2], "Preferences RegularExpression ^a.b$");
  EXPECT_EQ(readText(dir / "preferences.json"),
            "{\"ApplicationLuckyNumber\":7.9,\"RegularExpression\":\"^a.b$\",\"resp.After\":\" \"}\n");
}

}  // namespace
}  // namespace sunmere::prefs
