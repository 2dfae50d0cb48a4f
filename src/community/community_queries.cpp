/*
 * Fetches a community's summary and two consecutive pages of its top posts through the client,
 * logging as it goes. The cursor in the preferences links one run to the next: it is read before
 * the first request and replaced after the second succeeds. A failure from the client goes back to
 * the caller and leaves the stored cursor as it was.
 */
#include "community/community_queries.h"

#include <utility>

#include "log/log.h"

namespace sunmere::community {
namespace {

// Each page: twenty of the community's top posts of all time, after the cursor.
reddit::TopPostsOptions pageAfter(const std::string& cursor) {
  return {.limit = 20, .after = cursor, .before = "", .timeRange = "all"};
}

}  // namespace

reddit::Result<reddit::CommunityRecord> runHeaderLogin(reddit::Client& client, const reddit::RequestContext& context,
                                                       const std::string& communityName) {
  auto summary = client.community(context, communityName);
  if (!summary) return std::unexpected(summary.error());
  if (!*summary)
    return std::unexpected(
        reddit::Failure{"community summary: the response holds no community", reddit::FailureKind::UnexpectedAnswer});
  const auto& record = **summary;
  // A missing time and one that cannot be formatted both end as "an unknown date".
  auto createdTime = record.created ? reddit::formatLocalTime(*record.created) : std::nullopt;
  std::string created = createdTime.value_or("an unknown date");
  std::string line = record.displayNamePrefixed + " was created on " + created + " and has " +
                     std::to_string(record.subscribers) + " subscribers.\n";
  // The line keeps its own newline and the log adds one more, leaving an empty line.
  SM_LOG(line + "\n");
  return record;
}

reddit::Result<TwoPages> runItemsLogin(reddit::Client& client, const reddit::RequestContext& context,
                                       toolkit::Preferences& preferences, const std::string& communityName) {
  SM_LOG("runItemsLogin Preferences");
  std::string cursor = preferences.string(kCursorKey);
  SM_LOG("Preferences resp.After", cursor);

  auto first = client.topPosts(context, communityName, pageAfter(cursor));
  if (!first) {
    SM_LOG("return after TopPosts");
    return std::unexpected(first.error());
  }
  // Only the posts are moved out; first->after is still read below.
  TwoPages pages{std::move(first->posts), {}};
  auto second = client.topPosts(context, communityName, pageAfter(first->after));
  if (!second) {
    SM_LOG("return after TopPosts again");
    return std::unexpected(second.error());
  }
  pages.second = std::move(second->posts);

  SM_LOG("Preferences SetString resp.After", first->after);
  // With a stored cursor A and pages ending at B and C, B is stored, so the next run's first
  // request repeats this run's second.
  preferences.setString(kCursorKey, first->after);
  SM_LOG("return after SetString");
  return pages;
}

}  // namespace sunmere::community
