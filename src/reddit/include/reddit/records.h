// What the service sends back, as far as this program reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sunmere::reddit {

// Seconds since the Unix epoch, UTC.
using OptionalTime = std::optional<int64_t>;

struct CommunityRecord {
  std::string id, fullId;
  OptionalTime created;
  std::string url, displayName, displayNamePrefixed, title, description, type, suggestedCommentSort;
  int64_t subscribers = 0;
  std::optional<int64_t> activeUsers;
  bool adult = false, userIsModerator = false, userIsSubscriber = false, userHasFavourited = false;

  std::string printedForm() const;
};

struct PostRecord {
  std::string id, fullId;
  OptionalTime created, edited;
  std::string permalink, url, title, body;
  std::optional<bool> ownVote;
  int64_t score = 0;
  double upvoteRatio = 0;
  int64_t numberOfComments = 0;
  std::string community, prefixedCommunity, communityId;
  int64_t communitySubscribers = 0;
  std::string author, authorId;
  bool spoiler = false, locked = false, adult = false, selfPost = false, saved = false, stickied = false;

  std::string printedForm() const;
};

using Page = std::vector<PostRecord>;

std::string printedForm(const Page& page);

// The response record of one request: the listing's next-page cursor, empty otherwise.
struct PageResponse {
  std::string after;
};

struct TopPostsOptions {
  int64_t limit = 0;
  std::string after;
  std::string before;
  std::string timeRange;
};

}  // namespace sunmere::reddit
