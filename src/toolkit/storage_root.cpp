#include "toolkit/storage_root.h"

#include <cstdlib>

namespace sunmere::toolkit {
namespace {

std::string joinPath(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

}  // namespace

std::string userConfigDirectory(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome && *xdgConfigHome) return xdgConfigHome;
  if (home && *home) return std::string(home) + "/.config";
  return {};
}

std::string userConfigDirectory() {
  return userConfigDirectory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::string toolkitConfigPath() { return joinPath(userConfigDirectory(), kToolkitFolder); }

std::string storageRootFor(const std::string& configDirectory, const std::string& identifier) {
  return joinPath(joinPath(configDirectory, kToolkitFolder), identifier);
}

}  // namespace sunmere::toolkit
