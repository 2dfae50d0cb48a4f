/*
 * Logs a problem as separate lines for its reason, its cause if given and its place, all under the
 * caller's file and line.
 */
#include "toolkit/details/problem_report.h"

#include <string>

#include "log/log.h"

namespace sunmere::toolkit {

void reportProblemAt(const char* file, int line, std::string_view reason, std::string_view cause) {
  log::writeLine(file, line, std::string(kErrorPrefix) + "  " + std::string(reason));
  if (!cause.empty()) log::writeLine(file, line, "  Cause: " + std::string(cause));
  std::string_view path = file;
  auto slash = path.rfind('/');
  // "src/toolkit/a.cpp" is shown as "a.cpp"; a path without a slash stays whole.
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  log::writeLine(file, line, "  At: " + std::string(path) + ":" + std::to_string(line));
}

}  // namespace sunmere::toolkit
