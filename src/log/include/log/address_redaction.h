// Addresses as the log, failure texts and notices write them.
#pragma once

#include <string>
#include <string_view>

namespace sunmere::log {

// The address with the password of its user-info written as "xxxxx" (user:xxxxx@host), or the
// whole user-info where it holds no password (xxxxx@host); any other text as it is. Read from
// the text alone, so that an address that does not parse keeps its secret out of sight too.
std::string redactAddress(std::string_view address);

}  // namespace sunmere::log
