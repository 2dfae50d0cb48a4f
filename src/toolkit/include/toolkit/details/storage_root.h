// Where an application's per-user files live.
#pragma once

#include <string>

namespace sunmere::toolkit {

// Folder shared by every application built on this toolkit.
inline constexpr const char* kToolkitFolder = "deskkit";

// XDG_CONFIG_HOME when set and not empty (as it comes, also relative), else HOME + "/.config",
// else the account's home from the password database + "/.config", else empty (the result is
// then relative to the working directory).
std::string userConfigDirectory(const char* xdgConfigHome, const char* home, const std::string& fallbackHome);
std::string userConfigDirectory();

// The toolkit configuration folder under the user configuration directory.
std::string toolkitConfigPath();

// Joined with single separators, whatever separators the configuration directory ends in.
std::string storageRootFor(const std::string& configDirectory, const std::string& identifier);

}  // namespace sunmere::toolkit
