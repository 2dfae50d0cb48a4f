// Hands a URL to the desktop's opener.
#pragma once

#include <string>

namespace sunmere::toolkit {

// Starts `xdg-open URL` found through PATH only, with no shell, inheriting the standard streams.
// Returns at once; the child is reaped in the background. Reports "Failed to open url" itself.
void openUrl(const std::string& url);

}  // namespace sunmere::toolkit
