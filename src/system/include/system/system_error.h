// How a failed system call reads in the log and in failure texts.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

namespace sunmere::system {

// The system's text for an errno value, e.g. "Permission denied".
std::string systemErrorText(int error);

// "OPERATION: the system's text for the error", e.g. "open /x: Permission denied".
std::string failedCall(std::string_view operation, int error = errno);

}  // namespace sunmere::system
