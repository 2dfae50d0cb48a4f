/*
 * Empties a non-blocking inotify descriptor, folding all its events into one yes or no.
 */
#include "toolkit/details/folder_changes.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace sunmere::toolkit {

bool drainFolderChanges(int inotifyFd, bool (*isWatched)(std::string_view name)) {
  alignas(inotify_event) char buffer[16 * 1024];
  bool changed = false;
  for (;;) {
    ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
    // With nothing left to read, `read` gives -1, which ends the loop as an error would.
    if (length <= 0) return changed;
    for (char* at = buffer; at < buffer + length;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && isWatched(event->name))) changed = true;
      at += sizeof(inotify_event) + event->len;
    }
  }
}

}  // namespace sunmere::toolkit
