/*
 * Logs the arguments, the working directory, the executable's path and two file paths built from
 * its folder. The facts come in as functions that return a text or an error, so a caller can
 * supply others than the real ones. The path helpers work on the text alone: they don't look at
 * the disk or resolve symbolic links.
 */
#include "shell/details/startup_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "log/log.h"
#include "system/system_error.h"

namespace sunmere::shell {
ProcessFacts realProcessFacts() {
  return {
      []() -> std::expected<std::string, std::string> {
        char buffer[PATH_MAX];
        if (!getcwd(buffer, sizeof buffer)) return std::unexpected(system::failedCall("getwd"));
        return std::string(buffer);
      },
      [] { return pathBehindLink("/proc/self/exe"); },
  };
}

std::expected<std::string, std::string> pathBehindLink(const std::string& procLink) {
  char buffer[PATH_MAX];
  // readlink writes no terminating null, so the returned length marks where the text ends.
  ssize_t length = readlink(procLink.c_str(), buffer, sizeof buffer - 1);
  if (length < 0) return std::unexpected(system::failedCall("readlink " + procLink));
  std::string path(buffer, static_cast<size_t>(length));
  // The kernel marks a file removed since it was opened (a program upgraded while it runs);
  // the mark is no part of the name unless the file by that name is this very one.
  constexpr std::string_view kDeleted = " (deleted)";
  if (!path.ends_with(kDeleted)) return path;
  struct stat opened {};
  struct stat named {};
  // Stat on the /proc link reaches the opened file itself, even after its name is gone. The same
  // device and inode under the full text mean that the ending belongs to the name; otherwise
  // "/opt/app (deleted)" becomes "/opt/app".
  bool sameFile = ::stat(procLink.c_str(), &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
                  opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  if (!sameFile) path.resize(path.size() - kDeleted.size());
  return path;
}

// Keeps a stack of parts: empty ones and "." are dropped, and ".." removes the part before it, so
// "/a/./b/../c" gives "/a/c".
std::string cleanPath(const std::string& path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      // With nothing to remove, ".." stays in a relative path ("../x") but vanishes at the root:
      // "/../a" becomes "/a".
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  // Parts that cancel out, as in "a/..", leave ".".
  return out.empty() ? "." : out;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // The slash is kept so that "/main" yields "/"; a path without one yields ".".
  return cleanPath(slash == std::string::npos ? "" : path.substr(0, slash + 1));
}

std::string joinPaths(const std::string& first, const std::string& second) {
  if (first.empty()) return cleanPath(second);
  // A rooted second path doesn't replace the first: "/opt" and "/res/x" give "/opt/res/x".
  return cleanPath(first + "/" + second);
}

void writeStartupReport(const std::vector<std::string>& arguments, const ProcessFacts& facts) {
  log::setHeaderForm(log::HeaderForm::FullPath);
  SM_LOG("theSunmere init with path and file name");
  log::setHeaderForm(log::HeaderForm::BaseName);
  SM_LOG("theSunmere init with file name");
  SM_LOG("os.Args", arguments);

  auto workingDirectory = facts.workingDirectory();
  if (!workingDirectory) SM_FATAL(workingDirectory.error());
  SM_LOG("os.Getwd", *workingDirectory);

  auto executable = facts.executablePath();
  if (!executable) SM_FATAL(executable.error());
  std::string folder = directoryOf(*executable);
  SM_LOG("os.Executable():" + *executable);
  SM_LOG("os.Executable() dir:" + folder);
  SM_LOG(
      "Developers: in your IDE's run configuration set the output name to \"main\" and the working directory to the "
      "build folder");
  SM_LOG("Will try to play:" + joinPaths(folder, "friday.wav"));
  SM_LOG("Will try to view:" + joinPaths(folder, "/res/testFile.png"));
}

}  // namespace sunmere::shell
