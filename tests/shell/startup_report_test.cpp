/*
 * Checks the start-up report and the path helpers behind it. The tests hand the report its working
 * directory and executable as ready-made results in place of asking the system, capture what
 * reaches stderr, and compare it line by line. A failed lookup must end the process, so those
 * cases run in a child. The last two tests call the path helpers directly, one against real
 * descriptors under /proc/self/fd and one on plain text.
 */
#include "shell/details/startup_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "capture_stderr.h"
#include "temp_dir.h"

namespace sunmere::shell {
namespace {

// Each lambda holds its own copy of a result, so the facts don't depend on the caller's arguments.
// A plain string converts to a success and std::unexpected to a failure, which lets one helper
// serve both kinds of test.
ProcessFacts factsWith(std::expected<std::string, std::string> cwd, std::expected<std::string, std::string> exe) {
  return {[cwd] { return cwd; }, [exe] { return exe; }};
}

// The same path goes in as first argument and as executable, so "/opt/x/app" must show up in both
// the os.Args and the os.Executable() lines.
std::string reportFor(const std::string& executable) {
  return captureStderr([&] { writeStartupReport({executable, "-x"}, factsWith("/home/ann", executable)); });
}

TEST(StartupReport, WritesEveryLineInOrder) {
  std::string out = reportFor("/opt/x/app");
  auto lines = splitLines(out);
  auto messages = logMessages(out);
  ASSERT_EQ(lines.size(), 9u);
  // Only the first line is logged with the full source path; the loop at the end expects the base
  // name on the others.
  EXPECT_TRUE(lines[0].find("/shell/startup_report.cpp:") != std::string::npos) << lines[0];
  EXPECT_TRUE(lines[0].find(" /") != std::string::npos) << "full path expected: " << lines[0];
  std::vector<std::string> expected = {
      "theSunmere init with path and file name",
      "theSunmere init with file name",
      "os.Args [/opt/x/app -x]",
      "os.Getwd /home/ann",
      "os.Executable():/opt/x/app",
      "os.Executable() dir:/opt/x",
      "",
      "Will try to play:/opt/x/friday.wav",
      "Will try to view:/opt/x/res/testFile.png",
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    // This entry is only searched for "main" in quotes, so its blank in the expected list is a
    // placeholder that keeps the indexes aligned.
    if (i == 6) {
      EXPECT_NE(messages[i].find("\"main\""), std::string::npos) << messages[i];
      continue;
    }
    EXPECT_EQ(messages[i], expected[i]) << "line " << i;
  }
  // The space before the name matters: with a full path, a slash would stand there and the search
  // would fail.
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(" startup_report.cpp:"), std::string::npos) << "base name expected: " << lines[i];
}

// The folder is already "/" here, so joining must not add a second slash and give "//friday.wav".
TEST(StartupReport, ExecutableInTheRootDirectory) {
  auto messages = logMessages(reportFor("/app"));
  EXPECT_EQ(messages[5], "os.Executable() dir:/");
  EXPECT_EQ(messages[7], "Will try to play:/friday.wav");
  EXPECT_EQ(messages[8], "Will try to view:/res/testFile.png");
}

TEST(StartupReport, UnknownWorkingDirectoryOrExecutableIsFatal) {
  // EXPECT_EXIT runs the call in a child and matches its stderr; the closing $ demands that
  // nothing is written after the error.
  EXPECT_EXIT(writeStartupReport({"app"}, factsWith(std::unexpected("getwd: No such file or directory"), "/a")),
              testing::ExitedWithCode(1), "getwd: No such file or directory\n$");
  // The os.Getwd line before the error shows that the working directory is reported before the
  // executable is looked up.
  EXPECT_EXIT(writeStartupReport({"app"}, factsWith("/", std::unexpected("readlink: gone"))),
              testing::ExitedWithCode(1), "os.Getwd /\n.*readlink: gone\n$");
}

// Linux appends " (deleted)" to the link text once an open file's name is gone. That mark must be
// taken off, yet a file really named "app (deleted)" must keep its name, so the ending alone can't
// decide.
TEST(StartupReport, TheExecutablesPathNeverCarriesTheRemovedMark) {
  TempDir dir;
  struct Case {
    std::string name;
    bool removed;
    bool replaced;  // another file put at the name afterwards, as an upgrade does
    std::string path;
  };
  std::vector<Case> cases = {
      {"app", false, false, dir / "app"},
      {"app", true, false, dir / "app"},
      {"app", true, true, dir / "app"},
      {"app (deleted)", false, false, dir / "app (deleted)"},
      {"app (deleted)", true, false, dir / "app (deleted)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.removed ? " removed" : "") + (c.replaced ? " and replaced" : ""));
    std::string file = dir / c.name;
    writeText(file, "x");
    // The open descriptor keeps the file and its /proc link alive after the name is removed.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (c.removed) ::unlink(file.c_str());
    // This makes a new file under the old name, while the descriptor still refers to the removed
    // one.
    if (c.replaced) writeText(file, "new");
    EXPECT_EQ(pathBehindLink("/proc/self/fd/" + std::to_string(fd)).value_or("?"), c.path)
        << c.name << (c.removed ? " removed" : "") << (c.replaced ? " and replaced" : "");
    ::close(fd);
    ::unlink(file.c_str());
  }
  EXPECT_FALSE(pathBehindLink(dir / "none").has_value());
}

// The path is cleaned before its last part is cut: "/a//b/./c/../app" becomes "/a/b/app", whose
// folder is "/a/b".
TEST(PathRules, DirectoryAndJoinCleanTheResult) {
  struct Case {
    std::string input, expected;
  };
  for (const auto& c : std::vector<Case>{{"/opt/x/app", "/opt/x"},
                                         {"/app", "/"},
                                         {"app", "."},
                                         {"", "."},
                                         {"/a//b/./c/../app", "/a/b"},
                                         {"rel/dir/app", "rel/dir"}})
    EXPECT_EQ(directoryOf(c.input), c.expected) << c.input;
  // A leading slash in the second part doesn't restart the path, unlike operator/ of
  // std::filesystem::path.
  EXPECT_EQ(joinPaths("/opt/x", "/res/testFile.png"), "/opt/x/res/testFile.png");
  EXPECT_EQ(joinPaths("/", "friday.wav"), "/friday.wav");
  EXPECT_EQ(joinPaths(".", "friday.wav"), "friday.wav");
  // Leading ".." parts stay in a relative path, as nothing before them can cancel them; at the
  // root they drop out.
  EXPECT_EQ(cleanPath("../../a/"), "../../a");
  EXPECT_EQ(cleanPath("/../a"), "/a");
}

}  // namespace
}  // namespace sunmere::shell
