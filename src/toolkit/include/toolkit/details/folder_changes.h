// Reading what inotify reports about a watched folder.
#pragma once

#include <string_view>

namespace sunmere::toolkit {

// Reads every event waiting on a non-blocking inotify descriptor; true when one names a file
// `isWatched` accepts, or when events were lost (they may have named one).
bool drainFolderChanges(int inotifyFd, bool (*isWatched)(std::string_view name));

}  // namespace sunmere::toolkit
