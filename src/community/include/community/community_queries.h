// The headlines flow's two queries: the community summary and two pages of top posts.
#pragma once

#include <string>

#include "prefs/preference_keys.h"
#include "reddit/client.h"
#include "toolkit/preferences.h"

namespace sunmere::community {

using prefs::kCursorKey;

// Logs the summary line.
reddit::Result<reddit::CommunityRecord> runHeaderLogin(reddit::Client& client, const reddit::RequestContext& context,
                                                       const std::string& communityName);

struct TwoPages {
  reddit::Page first, second;
};

// Starts at the stored cursor; stores the first page's cursor once both pages arrived.
reddit::Result<TwoPages> runItemsLogin(reddit::Client& client, const reddit::RequestContext& context,
                                       toolkit::Preferences& preferences, const std::string& communityName);

}  // namespace sunmere::community
