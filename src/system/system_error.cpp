/*
 * Turns errno values into readable texts through the standard library's generic category, with the
 * operation in front.
 */
#include "system/system_error.h"

#include <system_error>

namespace sunmere::system {

std::string systemErrorText(int error) { return std::generic_category().message(error); }

std::string failedCall(std::string_view operation, int error) {
  return std::string(operation) + ": " + systemErrorText(error);
}

}  // namespace sunmere::system
