// Every environment variable the program reads, named in one place. Only SUNMERE_API_BASE is a
// setting of the program's own; the others are the desktop's, the shell's and the TLS
// library's, read as any program reads them. libcurl reads the proxy variables (http_proxy,
// https_proxy, no_proxy, ALL_PROXY) itself, and Qt its own QT_* variables.
#pragma once

#include <string>

namespace sunmere::system {

// The API's base address; unset: the public web host over HTTPS. Tests and the demo point it
// at a server on loopback.
inline constexpr const char* kApiBaseVariable = "SUNMERE_API_BASE";
// Where the storage root lies (XDG_CONFIG_HOME, else HOME/.config).
inline constexpr const char* kConfigHomeVariable = "XDG_CONFIG_HOME";
inline constexpr const char* kHomeVariable = "HOME";
// The displays the program may open, and the folder the Wayland socket and the session bus are in.
inline constexpr const char* kDisplayVariable = "DISPLAY";
inline constexpr const char* kWaylandDisplayVariable = "WAYLAND_DISPLAY";
inline constexpr const char* kRuntimeFolderVariable = "XDG_RUNTIME_DIR";
inline constexpr const char* kSessionBusVariable = "DBUS_SESSION_BUS_ADDRESS";
// The accessibility bus, and whether Qt's bridge asks for it with no screen reader said to run;
// read as Qt's bridge reads them, so that the bus it would use is checked first.
inline constexpr const char* kAccessibilityBusVariable = "AT_SPI_BUS_ADDRESS";
inline constexpr const char* kAccessibilityAlwaysOnVariable = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";
// A display platform named by the person, which Qt would otherwise choose by itself.
inline constexpr const char* kQtPlatformVariable = "QT_QPA_PLATFORM";
// The certificates servers are checked against, in place of the system's.
inline constexpr const char* kTrustFileVariable = "SSL_CERT_FILE";
inline constexpr const char* kTrustFolderVariable = "SSL_CERT_DIR";
// Where the link opener is looked for.
inline constexpr const char* kSearchPathVariable = "PATH";

// The variable's value; the empty text when it is unset.
std::string environmentValue(const char* name);

}  // namespace sunmere::system
