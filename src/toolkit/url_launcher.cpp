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

#include "log/address_redaction.h"
#include "system/environment.h"
#include "system/system_error.h"
#include "toolkit/details/problem_report.h"
#include "toolkit/failure_notice.h"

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

constexpr const char* kNotOpened = "Could not open the link";

// Nothing shows on screen when a link does not open: the log has the cause, the notice the
// address and what to do.
void tellNotOpened(const std::string& url, const std::string& cause, const std::string& sentence) {
  SM_REPORT_PROBLEM("Failed to open url", cause);
  notifyProblem(kNotOpened, sentence, log::redactAddress(url));
}

// How a finished opener ended, when it failed; empty when it succeeded.
std::string failureOf(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return "xdg-open exited with status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return "xdg-open was ended by signal " + std::to_string(WTERMSIG(status));
  return {};
}

}  // namespace

void openUrl(const std::string& url) {
  std::string program = findInPath("xdg-open");
  if (program.empty()) {
    tellNotOpened(url, "xdg-open: executable file not found in $PATH",
                  "Links open through xdg-open, which is not installed (it comes with xdg-utils).");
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
    tellNotOpened(url, system::systemErrorText(error), "Links open through xdg-open, which could not be started.");
    return;
  }
  std::thread([pid, url] {
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (ended != pid) return;
    std::string failure = failureOf(status);
    if (!failure.empty())
      tellNotOpened(url, failure, "No web browser opened it: install one, or choose one in the desktop's settings.");
  }).detach();
}

}  // namespace sunmere::toolkit
