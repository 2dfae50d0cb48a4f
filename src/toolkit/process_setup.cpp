#include "toolkit/process_setup.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace sunmere::toolkit {
namespace {

std::atomic<void (*)(int)> quitHandler{nullptr};

// Some twice the descriptors a flow has open at once (windows, threads' wake-ups, the display,
// the bus, a connection, watched folders).
constexpr rlim_t kDescriptorsNeeded = 64;

void takeQuitSignals(sigset_t signals) {
  for (;;) {
    int signal = sigwaitinfo(&signals, nullptr);
    if (signal < 0) continue;
    if (auto* handler = quitHandler.load()) {
      handler(signal);
      continue;
    }
    // Nobody to quit cleanly yet: the signal's own default, ending the process.
    ::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
  }
}

}  // namespace

void prepareProcess() {
  // One heap for every thread: each thread that allocates would otherwise get a heap of its
  // own, and a few hundred kB of their pages stay private for the run; the threads other than
  // Qt's allocate little, and each keeps a cache of small blocks of its own all the same.
  // NOLINTNEXTLINE(concurrency-mt-unsafe): runs before any thread but this one
  ::mallopt(M_ARENA_MAX, 1);
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
  ::signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit then fails with EFBIG, which the writer reports and
  // cleans up after, instead of ending the process mid-write.
  ::signal(SIGXFSZ, SIG_IGN);
  sigset_t quit;
  sigemptyset(&quit);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaddset(&quit, signal);
  }
  pthread_sigmask(SIG_BLOCK, &quit, nullptr);
  std::thread(takeQuitSignals, quit).detach();
}

std::expected<void, std::string> raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised{limit.rlim_max, limit.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit.rlim_cur = limit.rlim_max;
  }
  if (limit.rlim_cur >= kDescriptorsNeeded) return {};
  return std::unexpected("too few file descriptors: at most " + std::to_string(limit.rlim_cur) +
                         " may be open (RLIMIT_NOFILE), and the program needs " + std::to_string(kDescriptorsNeeded));
}

void setQuitHandler(void (*handler)(int signal)) { quitHandler.store(handler); }

}  // namespace sunmere::toolkit
