/*
 * Picks the Qt platform after a trial connection shows that the display accepts one. A platform
 * named in the environment is checked but left for Qt to read itself, which the empty result
 * stands for. Without one, Wayland is tried first if its variable is set, then X11. When nothing
 * answers, the error names the displays that were tried.
 */
#include "toolkit/details/display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "log/log.h"
#include "system/environment.h"
#include "system/file_descriptor.h"

namespace sunmere::toolkit {
namespace {

bool canReachX() {
  // xcb_connect returns an object even on failure, so the error is asked for separately and the
  // object is disconnected either way.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reached;
}

// The compositor's socket as libwayland finds it: an absolute WAYLAND_DISPLAY, or that name in
// XDG_RUNTIME_DIR.
bool canReachWayland() {
  std::string name = system::environmentValue(system::kWaylandDisplayVariable);
  std::string runtime = system::environmentValue(system::kRuntimeFolderVariable);
  if (name.empty() || (!name.starts_with('/') && runtime.empty())) return false;
  std::string path = name.starts_with('/') ? name : runtime + "/" + name;
  sockaddr_un address{};
  // The path and its terminating null must both fit the fixed array, so a path of exactly that
  // size is refused too.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  system::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return socket && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::string xProblem() {
  return "the X server at DISPLAY=" + log::quoted(system::environmentValue(system::kDisplayVariable));
}
std::string waylandProblem() {
  return "the Wayland compositor at WAYLAND_DISPLAY=" +
         log::quoted(system::environmentValue(system::kWaylandDisplayVariable));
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
