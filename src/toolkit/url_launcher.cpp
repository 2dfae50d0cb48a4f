#include "toolkit/details/url_launcher.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "system/environment.h"
#include "system/system_error.h"
#include "toolkit/details/problem_report.h"

namespace sunmere::toolkit {
namespace {

// Only absolute PATH entries: an empty or relative one would run whatever sits in the
// working directory. A directory or a file without execute permission does not end the search.
std::string findInPath(std::string_view name) {
  std::string path = system::environmentValue(system::kSearchPathVariable);
  std::string_view rest = path;
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (entry.empty() || entry.front() != '/') continue;
    std::string candidate = std::string(entry) + "/" + std::string(name);
    struct stat status {};
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

}  // namespace

void openUrl(const std::string& url) {
  std::string program = findInPath("xdg-open");
  if (program.empty()) {
    SM_REPORT_PROBLEM("Failed to open url", "xdg-open: executable file not found in $PATH");
    return;
  }
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // The opener gets standard input, output and error only, and the signal dispositions and
  // mask a freshly started program expects, not the ones this process set for itself.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t reset;
  sigemptyset(&none);
  sigemptyset(&reset);
  for (int signal : {SIGPIPE, SIGXFSZ, SIGTERM, SIGINT, SIGHUP}) sigaddset(&reset, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &reset);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int error = posix_spawn(&pid, program.c_str(), &files, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) {
    SM_REPORT_PROBLEM("Failed to open url", system::systemErrorText(error));
    return;
  }
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace sunmere::toolkit
