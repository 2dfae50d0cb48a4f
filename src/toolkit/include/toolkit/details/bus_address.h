// The entries of a bus address ("unix:path=/run/user/1000/bus;tcp:host=127.0.0.1,port=4"), as
// the bus library tries them: in order, each until one connects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sunmere::toolkit {

struct BusEntry {
  enum class Kind {
    UnixSocket,  // socketName: a path, or an abstract name starting with a zero byte
    Tcp,         // host, port and family ("ipv4", "ipv6" or empty)
    Invalid,     // the bus library refuses it at once and goes on to the next entry
    Unchecked,   // one the probe cannot check, e.g. "unixexec:" runs a program
  };
  Kind kind = Kind::Invalid;
  std::string text;  // the entry as written, for reports
  std::string socketName;
  std::string host;
  std::string port;
  std::string family;
};

// runtimeFolder stands in for "unix:runtime=yes", as the bus library reads XDG_RUNTIME_DIR.
std::vector<BusEntry> parseBusAddress(std::string_view address, std::string_view runtimeFolder);

}  // namespace sunmere::toolkit
