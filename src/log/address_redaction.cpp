#include "log/address_redaction.h"

namespace sunmere::log {
namespace {

// Where the authority begins: after the first "://" (whatever precedes it is taken for the
// scheme, valid or not), or after the "//" that starts a network-path reference. npos for a text
// without one, or where a path, query or fragment came first.
size_t authorityStart(std::string_view address) {
  if (address.starts_with("//")) return 2;
  size_t separator = address.find("://");
  if (separator == std::string_view::npos ||
      address.substr(0, separator).find_first_of("/?#") != std::string_view::npos)
    return std::string_view::npos;
  return separator + 3;
}

}  // namespace

std::string redactAddress(std::string_view address) {
  size_t start = authorityStart(address);
  if (start == std::string_view::npos) return std::string(address);
  std::string_view authority = address.substr(start, address.find_first_of("/?#", start) - start);
  // The last "@": one that a sloppy writer left unescaped in the password belongs to the password.
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos || at == 0) return std::string(address);
  // A user name alone is as often a token as a name: written whole as "xxxxx".
  size_t colon = authority.find(':');
  size_t kept = colon < at ? colon + 1 : 0;
  return std::string(address.substr(0, start + kept)) + "xxxxx" + std::string(address.substr(start + at));
}

}  // namespace sunmere::log
