// The digit of a value from 0 to 15 in the escapes text carries: lower case in log lines and
// JSON, upper case in addresses, as RFC 3986 asks of percent-encoding.
#pragma once

namespace sunmere::log {

inline char lowerHexDigit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }
inline char upperHexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

}  // namespace sunmere::log
