// Post URLs: whatever is accepted must be a valid http or https URI that cannot be taken for an
// option, and must be accepted again unchanged.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "headlines/details/link_target.h"

namespace {

// Unreserved and reserved characters, and "%" only as the start of an escape.
bool isValidUri(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        return false;
      continue;
    }
    bool allowed =
        std::isalnum(c) || std::string_view("-._~:/?#[]@!$&'()*+,;=").find(text[i]) != std::string_view::npos;
    if (c >= 0x80 || !allowed) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sunmere::headlines;
  std::string url(reinterpret_cast<const char*>(data), size);
  (void)titleForDisplay(url);
  auto target = safeLinkTarget(url);
  if (!target) return 0;
  const std::string& accepted = *target;
  if (!(accepted.starts_with("http://") || accepted.starts_with("https://"))) std::abort();
  if (!isValidUri(accepted)) std::abort();
  auto again = safeLinkTarget(accepted);
  if (!again || *again != accepted) std::abort();
  return 0;
}
