#pragma once

#include <string>

namespace sunmere::shell {

// The compiler that built this executable, e.g. "g++ 12.2.0".
inline std::string toolchainVersion() {
#if defined(__clang__)
  return "clang++ " __clang_version__;
#elif defined(__GNUC__)
  return "g++ " __VERSION__;
#else
  return "unknown compiler";
#endif
}

}  // namespace sunmere::shell
