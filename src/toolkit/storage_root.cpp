/*
 * Works out the user's configuration directory and the toolkit's paths beneath it. The overload
 * without parameters gathers the environment and, if need be, the account's home; the other one
 * only ranks what it is given. When no source names a home, the directory is empty and the paths
 * built on it are relative.
 */
#include "toolkit/details/storage_root.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "system/environment.h"

namespace sunmere::toolkit {
namespace {

// Trailing slashes go but a lone "/" stays: "/home/a//" with "x" gives "/home/a/x", and "/" gives
// "/x".
std::string joinPath(std::string directory, const std::string& name) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Where the account's home is when HOME does not say, as desktop libraries look it up.
std::string accountHome() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry yields 0 with a null result, so both are checked. The home found
  // points into the buffer and must be copied out before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) return {};
  return found->pw_dir;
}

}  // namespace

std::string userConfigDirectory(const char* xdgConfigHome, const char* home, const std::string& fallbackHome) {
  if (xdgConfigHome && *xdgConfigHome) return xdgConfigHome;
  if (home && *home) return joinPath(home, ".config");
  if (!fallbackHome.empty()) return joinPath(fallbackHome, ".config");
  return {};
}

std::string userConfigDirectory() {
  std::string home = system::environmentValue(system::kHomeVariable);
  std::string xdg = system::environmentValue(system::kConfigHomeVariable);
  // The account lookup may go as far as a network directory, so it is made only when both
  // variables are empty.
  bool needsAccount = xdg.empty() && home.empty();
  return userConfigDirectory(xdg.c_str(), home.c_str(), needsAccount ? accountHome() : std::string());
}

std::string toolkitConfigPath() { return joinPath(userConfigDirectory(), kToolkitFolder); }

std::string storageRootFor(const std::string& configDirectory, const std::string& identifier) {
  return joinPath(joinPath(configDirectory, kToolkitFolder), identifier);
}

}  // namespace sunmere::toolkit
