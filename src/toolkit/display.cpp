#include "toolkit/details/display.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "log/log.h"
#include "system/environment.h"
#include "system/file_descriptor.h"
#include "toolkit/details/problem_report.h"

namespace sunmere::toolkit {
namespace {

// Long enough for any display that works, short enough that a silent one barely delays the
// window (shown within 3 s of the start either way).
constexpr std::chrono::milliseconds kAnswerLimit{1000};

// Connected to the UNIX socket at the path (one starting with '\0' is abstract), else empty.
system::FileDescriptor connectedTo(std::string_view path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  system::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (path[0] == '\0' ? 0 : 1));
  if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return {};
  return socket;
}

// Sends the greeting and tells whether any answer comes within the limit: a display that accepts
// a connection and never serves it would hold the GUI thread for ever, in Qt or in libxcb.
bool answersGreeting(int socket, std::string_view greeting) {
  if (!system::writeAll(socket, greeting)) return false;
  if (!system::waitUntilReady(socket, POLLIN, std::chrono::steady_clock::now() + kAnswerLimit)) return false;
  char byte = 0;
  return ::recv(socket, &byte, 1, MSG_PEEK) == 1;
}

void reportSilence(const std::string& display) {
  SM_REPORT_PROBLEM("Display not answering:", display + " accepted a connection and did not answer within " +
                                                  std::to_string(kAnswerLimit.count()) + " ms");
}

std::string xProblem() {
  return "the X server at DISPLAY=" + log::quoted(system::environmentValue(system::kDisplayVariable));
}

// A local X server (":N", "unix:N") is asked for its connection set-up first, at its abstract
// socket or its file, as libxcb would; a remote one is left to libxcb.
bool localXServerAnswers() {
  char* host = nullptr;
  int number = 0;
  if (xcb_parse_display(nullptr, &host, &number, nullptr) == 0) return true;
  std::string hostName = host ? host : "";
  std::free(host);  // NOLINT(cppcoreguidelines-no-malloc): libxcb's allocation
  if (!hostName.empty() && hostName != "unix") return true;
  std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  system::FileDescriptor socket = connectedTo(std::string(1, '\0') + path);
  if (!socket) socket = connectedTo(path);
  if (!socket) return true;  // nothing listens: libxcb says so at once
  // Byte order 'l', protocol 11.0, no authorization.
  constexpr char kSetup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (answersGreeting(socket.get(), std::string_view(kSetup, sizeof kSetup))) return true;
  reportSilence(xProblem());
  return false;
}

bool canReachX() {
  if (!localXServerAnswers()) return false;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reached;
}

std::string waylandProblem() {
  return "the Wayland compositor at WAYLAND_DISPLAY=" +
         log::quoted(system::environmentValue(system::kWaylandDisplayVariable));
}

// The compositor's socket as libwayland finds it: an absolute WAYLAND_DISPLAY, or that name in
// XDG_RUNTIME_DIR; asked for a round trip (wl_display.sync), which any compositor answers.
bool canReachWayland() {
  std::string name = system::environmentValue(system::kWaylandDisplayVariable);
  std::string runtime = system::environmentValue(system::kRuntimeFolderVariable);
  if (name.empty() || (!name.starts_with('/') && runtime.empty())) return false;
  system::FileDescriptor socket = connectedTo(name.starts_with('/') ? name : runtime + "/" + name);
  if (!socket) return false;
  // Object 1 (the display), 12 bytes, opcode 0 (sync), a new callback with id 2; in the host's
  // byte order, as the protocol has it.
  const uint32_t sync[3] = {1, (12U << 16) | 0U, 2};
  if (answersGreeting(socket.get(), std::string_view(reinterpret_cast<const char*>(sync), sizeof sync))) return true;
  reportSilence(waylandProblem());
  return false;
}

}  // namespace

std::expected<std::string, std::string> chooseDisplayPlatform() {
  constexpr std::string_view kProblem = "no usable display: cannot connect to ";
  std::string chosen = system::environmentValue(system::kQtPlatformVariable);
  if (!chosen.empty()) {
    // Fallbacks ("wayland;xcb") are tried in order; any that answers will do.
    std::string unreachable;
    for (std::string_view rest = chosen; !rest.empty();) {
      // Without a ';' this takes all that is left. "wayland;xcb" gives "wayland" on the first pass
      // and "xcb" on the second.
      std::string_view platform = rest.substr(0, rest.find(';'));
      // The extra one skips the ';'; the minimum covers the last entry, which may have none.
      rest.remove_prefix(std::min(rest.size(), platform.size() + 1));
      // Matching the prefix also covers variants such as "wayland-egl".
      if (platform.starts_with("wayland")) {
        if (canReachWayland()) return "";
        unreachable += (unreachable.empty() ? "" : " or ") + waylandProblem();
      } else if (platform.starts_with("xcb")) {
        if (canReachX()) return "";
        unreachable += (unreachable.empty() ? "" : " or ") + xProblem();
      } else {
        return "";  // no display of ours to check (offscreen, a framebuffer)
      }
    }
    // Reached when each entry named a Wayland or X11 platform and none could be reached.
    return std::unexpected(std::string(kProblem) + unreachable);
  }
  bool wantsWayland = !system::environmentValue(system::kWaylandDisplayVariable).empty();
  // X11 stays the fallback should Qt lack its Wayland plugin.
  if (wantsWayland && canReachWayland()) return "wayland;xcb";
  if (canReachX()) return "xcb";
  return std::unexpected(std::string(kProblem) + (wantsWayland ? waylandProblem() + " or " : "") + xProblem());
}

}  // namespace sunmere::toolkit
