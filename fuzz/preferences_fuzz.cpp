// The preferences file reader; what it reads must write back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "toolkit/details/preferences_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sunmere::toolkit;
  auto values = parsePreferences(std::string(reinterpret_cast<const char*>(data), size));
  if (!values) return 0;
  std::string written = formatPreferences(*values);
  auto again = parsePreferences(written);
  if (!again || formatPreferences(*again) != written) std::abort();
  return 0;
}
