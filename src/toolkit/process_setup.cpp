#include "toolkit/process_setup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace sunmere::toolkit {
namespace {

int quitSignals = -1;

}  // namespace

void prepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGHUP);
  quitSignals = ::signalfd(-1, &quit, SFD_NONBLOCK | SFD_CLOEXEC);
  // Without the descriptor the signals keep their default: blocked, they would be lost.
  if (quitSignals >= 0) pthread_sigmask(SIG_BLOCK, &quit, nullptr);
}

int quitSignalDescriptor() { return quitSignals; }

}  // namespace sunmere::toolkit
