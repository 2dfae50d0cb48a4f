// Captures what the process writes to standard error while a block runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

inline std::string captureStderr(const std::function<void()>& run) {
  testing::internal::CaptureStderr();
  run();
  return testing::internal::GetCapturedStderr();
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Drops the "YYYY/MM/DD HH:MM:SS file:line: " header of each log line.
inline std::vector<std::string> logMessages(const std::string& text) {
  static const std::regex header(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [^ :]+:\d+: )");
  std::vector<std::string> messages;
  for (const auto& line : splitLines(text)) messages.push_back(std::regex_replace(line, header, ""));
  return messages;
}
