// URI references read the way browsers and HTTP clients read them, written back as strict URIs.
#pragma once

#include <expected>
#include <string>

namespace sunmere::toolkit {

struct UriReference {
  std::string scheme;  // lower case; empty for a relative reference
  std::string host;    // empty when the reference names none
  std::string text;    // written back: every character outside RFC 3986 percent-encoded as UTF-8
};

// Accepts spaces, non-ASCII text and other characters a URI may not hold literally in the
// path, query and fragment. Fails with a text on control characters, an invalid host or
// port, or a malformed scheme.
std::expected<UriReference, std::string> parseUriReference(const std::string& text);

}  // namespace sunmere::toolkit
