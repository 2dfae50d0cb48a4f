// Decoding of response bodies: the kind/data envelope, communities and listings.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "reddit/records.h"

namespace sunmere::reddit {

// A summary body of another known kind gives no record and no error.
std::expected<std::optional<CommunityRecord>, std::string> decodeCommunityBody(std::string_view body);

// Each whole post as it was read, for a reader of the fields a page does not keep.
using PostSeen = std::function<void(const PostRecord&)>;

// One child of an unknown kind fails the page; known kinds other than posts are skipped.
// Every field of every post is checked; the page keeps of each only what the flow uses.
std::expected<TopPage, std::string> decodeTopPageBody(std::string_view body, const PostSeen& seen = {});

}  // namespace sunmere::reddit
