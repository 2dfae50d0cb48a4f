/*
 * Builds the address of a listing request: the options become an encoded query, and the path is
 * resolved against a base address by libcurl's URL parser before that query is appended. An
 * address that cannot be built comes back as an error text.
 */
#include "reddit/details/request_url.h"

#include <cctype>

#include "log/address_redaction.h"
#include "log/hex_digits.h"
#include "reddit/details/curl_url.h"

namespace sunmere::reddit {
namespace {

std::string escapeQueryComponent(const std::string& text) {
  std::string out;
  for (char byte : text) {
    // isalnum is undefined for negative values, and a signed shift would smear the sign bit into
    // the high digit.
    auto c = static_cast<unsigned char>(byte);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else out += {'%', log::upperHexDigit(c >> 4), log::upperHexDigit(c)};
  }
  return out;
}

}  // namespace

// Empty values are left out, and a limit of 0 counts as empty. After "t3_x", limit 20 and range
// "day" give "after=t3_x&limit=20&t=day".
std::string encodeTopPostsQuery(const TopPostsOptions& options) {
  std::string query;
  auto add = [&](const char* key, const std::string& value) {
    if (value.empty()) return;
    query += (query.empty() ? "" : "&") + escapeQueryComponent(key) + "=" + escapeQueryComponent(value);
  };
  add("after", options.after);
  add("before", options.before);
  add("limit", options.limit == 0 ? "" : std::to_string(options.limit));
  add("t", options.timeRange);
  return query;
}

std::expected<std::string, std::string> buildRequestUrl(const std::string& base, const std::string& path,
                                                        const std::string& query) {
  CurlUrl url;
  if (!url.set(CURLUPART_URL, base.c_str())) return std::unexpected("invalid base address " + log::redactAddress(base));
  // Setting the whole URL a second time resolves the path against the base, so the base must go in
  // first.
  if (!url.set(CURLUPART_URL, path.c_str())) return std::unexpected("invalid request path " + path);
  auto host = url.get(CURLUPART_HOST);
  bool hasPort = url.get(CURLUPART_PORT).has_value();
  // An explicit port, even on this host, leaves the path without the suffix.
  if (host && *host == kPublicWebHost && !hasPort) {
    std::string withSuffix = url.get(CURLUPART_PATH).value_or("/") + ".json";
    url.set(CURLUPART_PATH, withSuffix.c_str());
  }
  // Drops a query or fragment that came with the base or path, so the "?" added below starts the
  // only query.
  url.set(CURLUPART_QUERY, nullptr);
  url.set(CURLUPART_FRAGMENT, nullptr);
  auto full = url.get(CURLUPART_URL);
  if (!full) return std::unexpected("invalid request address for " + path);
  // Appended as encoded here: the URL parser would rewrite the escapes.
  return query.empty() ? *full : *full + "?" + query;
}

}  // namespace sunmere::reddit
