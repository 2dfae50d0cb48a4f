// Hands a URL to the desktop's opener.
#pragma once

#include <string>

namespace sunmere::toolkit {

// Starts `xdg-open URL` found through PATH only, with no shell, inheriting the standard streams.
// Returns at once; the child is reaped in the background. When it cannot be started or ends
// with a failure, reports "Failed to open url" with the cause itself, and tells the person in a
// desktop notice.
void openUrl(const std::string& url);

}  // namespace sunmere::toolkit
