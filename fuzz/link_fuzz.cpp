// Post URLs: whatever is accepted must be a plain http or https address that cannot be
// taken for an option, and must be accepted again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "headlines/link_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sunmere::headlines;
  std::string url(reinterpret_cast<const char*>(data), size);
  (void)titleForDisplay(url);
  auto target = safeLinkTarget(url);
  if (!target) return 0;
  const std::string& accepted = *target;
  if (!(accepted.starts_with("http://") || accepted.starts_with("https://"))) std::abort();
  for (unsigned char c : accepted)
    if (c <= 0x20 || c == 0x7F) std::abort();
  auto again = safeLinkTarget(accepted);
  if (!again || *again != accepted) std::abort();
  return 0;
}
