/*
 * Looks up a variable so that unset and empty read alike.
 */
#include "system/environment.h"

#include <cstdlib>

namespace sunmere::system {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace sunmere::system
