#include <gtest/gtest.h>

#include <chrono>

#include "prefs/is_file_present.h"

namespace sunmere::prefs {
namespace {

TEST(IsFilePresent, TheRealWaitForAMissingFileIsTenSeconds) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(isFilePresent("/nonexistent/sunmere/preferences.json"));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(10));
  EXPECT_LT(waited, std::chrono::seconds(15));
}

}  // namespace
}  // namespace sunmere::prefs
