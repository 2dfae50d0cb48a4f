// Decoding of response bodies: the kind/data envelope, communities and listings.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reddit/records.h"

namespace sunmere::reddit {

// A summary body of another known kind gives no record and no error.
std::expected<std::optional<CommunityRecord>, std::string> decodeCommunityBody(std::string_view body);

struct ListingPage {
  std::vector<PostRecord> posts;
  std::string after;
};

// One child of an unknown kind fails the page; known kinds other than posts are skipped.
// Every field of every post is checked and kept.
std::expected<ListingPage, std::string> decodeListingBody(std::string_view body);

struct TopPage {
  Page posts;
  std::string after;
};

// The same checks, keeping of each post only what the flow uses.
std::expected<TopPage, std::string> decodeTopPageBody(std::string_view body);

}  // namespace sunmere::reddit
