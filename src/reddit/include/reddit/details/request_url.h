// The address of one request: path resolution, the ".json" rule, the query.
#pragma once

#include <expected>
#include <string>

#include "reddit/records.h"

namespace sunmere::reddit {

inline constexpr const char* kPublicWebHost = "www.reddit.com";
inline constexpr const char* kDefaultBase = "https://www.reddit.com";

// Non-empty options only, sorted by key: after, before, limit, t; form-encoded (letters, digits
// and -_.~ stay, a space becomes "+", other bytes %XX).
std::string encodeTopPostsQuery(const TopPostsOptions& options);

// Resolves path against base (RFC 3986); appends ".json" to the path when the host is
// exactly the public web host without a port; sets the query when not empty.
std::expected<std::string, std::string> buildRequestUrl(const std::string& base, const std::string& path,
                                                        const std::string& query);

}  // namespace sunmere::reddit
