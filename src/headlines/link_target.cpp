/*
 * Checks a link's URL by its parsed parts, refusing at the first rule it breaks, and decodes three
 * entities in a post title. The two functions share no state and do not call each other; each
 * works from its argument alone.
 */
#include "headlines/details/link_target.h"

#include <array>
#include <utility>

#include "log/address_redaction.h"
#include "log/log.h"
#include "toolkit/uri_reference.h"

namespace sunmere::headlines {

std::expected<std::string, LinkRefusal> safeLinkTarget(const std::string& url) {
  auto parsed = toolkit::parseUriReference(url);
  if (!parsed)
    return std::unexpected(LinkRefusal{true, "parse " + log::quoted(log::redactAddress(url)) + ": " + parsed.error()});
  if (parsed->scheme.empty()) return std::unexpected(LinkRefusal{false, "not an absolute URL"});
  if (parsed->scheme != "http" && parsed->scheme != "https")
    return std::unexpected(LinkRefusal{false, "only http and https links are opened"});
  if (parsed->host.empty()) return std::unexpected(LinkRefusal{false, "no host"});
  return parsed->text;
}

std::string titleForDisplay(std::string_view title) {
  static constexpr std::array<std::pair<std::string_view, char>, 3> kEntities = {
      {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}}};
  std::string out;
  // The scan goes on after a replaced entity and does not read its own output, so "&amp;lt;"
  // becomes "&lt;" and not "<".
  for (size_t i = 0; i < title.size();) {
    bool replaced = false;
    for (const auto& [entity, character] : kEntities) {
      if (title.substr(i, entity.size()) == entity) {
        out += character;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += title[i++];
  }
  return out;
}

}  // namespace sunmere::headlines
