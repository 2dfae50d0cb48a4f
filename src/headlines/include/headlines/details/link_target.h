// Which post URLs a link may hand to the desktop's opener.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace sunmere::headlines {

struct LinkRefusal {
  bool unparsable;  // the URL does not parse at all, as opposed to parsing but being unsafe
  std::string reason;
};

// An absolute http or https URL with a host, written back from its parsed form as a valid URI:
// it cannot be taken for an option, and carries no whitespace or control characters.
std::expected<std::string, LinkRefusal> safeLinkTarget(const std::string& url);

// The service writes "&", "<" and ">" in titles as entities; shows them decoded once.
std::string titleForDisplay(std::string_view title);

}  // namespace sunmere::headlines
