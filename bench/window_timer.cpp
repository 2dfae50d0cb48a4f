// Starts a program and measures, through the X server, when its window is mapped and first
// painted; optionally then presses Space in it (a real input event through XTEST) and measures
// when a second window is mapped and painted. Prints microseconds and the program's pid; the
// program keeps running. With --stall, the longest time the program's GUI thread went without
// waiting in its event loop, from the press until the second window is painted, is printed last.
// With --at-map, Space is pressed as soon as the first window is mapped, as by a person waiting
// for it, and the second window's times are from the exec: the whole road from launch.
//   window_timer TITLE [--then-space TITLE2 [--stall | --at-map]] -- COMMAND ARGS...
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long long microsecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

std::string titleOf(Display* display, Window window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display, window, &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

struct Watch {
  std::string title;
  Window window = 0;
  long long mapped = -1, painted = -1;
};

// Watches a program's GUI thread (its main thread) and keeps the longest time it was not seen
// waiting in poll, where Qt's event loop sleeps between passes: the longest stall, to the
// sampling step (1 ms). A thread that is busy or blocked elsewhere counts as stalled.
struct StallWatch {
  pid_t pid = 0;
  Clock::time_point lastWaiting{};
  long long longest = 0;  // microseconds

  void sample() {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/syscall", pid, pid);
    std::FILE* file = std::fopen(path, "r");
    long call = -1;
    if (file) {
      if (std::fscanf(file, "%ld", &call) != 1) call = -1;
      std::fclose(file);
    }
    auto now = Clock::now();
    if (lastWaiting == Clock::time_point{}) lastWaiting = now;
    if (call == SYS_poll || call == SYS_ppoll) lastWaiting = now;
    longest =
        std::max<long long>(longest, std::chrono::duration_cast<std::chrono::microseconds>(now - lastWaiting).count());
  }
};

// Waits for the window of that title to be mapped and painted (or only mapped); times from
// start. A stall watch samples every millisecond while it waits.
bool waitForWindow(Display* display, int damageEvent, Watch& watch, Clock::time_point start,
                   StallWatch* stalls = nullptr, bool mappedIsEnough = false) {
  while (watch.painted < 0 && (!mappedIsEnough || watch.mapped < 0)) {
    if (stalls) {
      stalls->sample();
      if (!XPending(display)) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, 1);
        continue;
      }
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && watch.window == 0 && titleOf(display, event.xmap.window) == watch.title) {
      watch.window = event.xmap.window;
      watch.mapped = microsecondsSince(start);
      XDamageCreate(display, watch.window, XDamageReportNonEmpty);
    } else if (event.type == damageEvent + XDamageNotify &&
               reinterpret_cast<XDamageNotifyEvent*>(&event)->drawable == watch.window) {
      watch.painted = microsecondsSince(start);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  Watch first;
  Watch second;
  if (at < argc) first.title = argv[at++];
  bool stall = false;
  bool atMap = false;
  if (at + 1 < argc && std::strcmp(argv[at], "--then-space") == 0) {
    second.title = argv[at + 1];
    at += 2;
    if (at < argc && std::strcmp(argv[at], "--stall") == 0) {
      stall = true;
      ++at;
    } else if (at < argc && std::strcmp(argv[at], "--at-map") == 0) {
      atMap = true;
      ++at;
    }
  }
  if (at >= argc || std::strcmp(argv[at], "--") != 0 || at + 1 >= argc) {
    std::fprintf(stderr, "usage: window_timer TITLE [--then-space TITLE2 [--stall | --at-map]] -- COMMAND ARGS...\n");
    return 2;
  }
  // A window can be gone by the time its title is asked for; Xlib's default handler would exit.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* display = XOpenDisplay(nullptr);
  int damageEvent = 0;
  int damageError = 0;
  if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError)) return 2;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[at + 1], argv + at + 1);
    _exit(127);
  }
  waitForWindow(display, damageEvent, first, start, nullptr, atMap);
  long long tapToPainted = -1;
  if (!second.title.empty()) {
    if (!atMap) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XSetInputFocus(display, first.window, RevertToParent, CurrentTime);
    XSync(display, False);
    if (!atMap) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    KeyCode space = XKeysymToKeycode(display, XK_space);
    auto tap = atMap ? start : Clock::now();
    XTestFakeKeyEvent(display, space, True, CurrentTime);
    XTestFakeKeyEvent(display, space, False, CurrentTime);
    XFlush(display);
    StallWatch stalls{.pid = child};
    waitForWindow(display, damageEvent, second, tap, stall ? &stalls : nullptr);
    tapToPainted = second.painted;
    if (stall) {
      std::printf("%lld %lld %lld %d %lld\n", first.mapped, first.painted, tapToPainted, child, stalls.longest);
      XCloseDisplay(display);
      return 0;
    }
  }
  std::printf("%lld %lld %lld %d\n", first.mapped, first.painted, tapToPainted, child);
  XCloseDisplay(display);
  return 0;
}
