// What the process needs in place before any thread starts or any file is opened.
#pragma once

#include <expected>
#include <string>

namespace sunmere::toolkit {

// Call first in main. Opens descriptors 0, 1 and 2 on /dev/null where they are closed (else the
// first file or display connection would take their place and the log would be written into
// it); ignores SIGPIPE (a log reader that went away is no reason to die) and SIGXFSZ (a write
// past the file-size limit fails as a write); blocks SIGTERM, SIGINT and SIGHUP in every thread
// (those the process was started ignoring, as under nohup, stay ignored) and takes them on a
// thread of its own: once a quit handler is set they go to it, before that they end the
// process as they would have.
void prepareProcess();

// Call right after prepareProcess. Raises the soft limit on open descriptors to the hard one, as
// is usual for a program with threads, connections and watched folders (a low soft limit ended
// it by a signal inside GLib); fails, with the line to end on, when even the hard limit is below
// what the program needs.
std::expected<void, std::string> raiseDescriptorLimit();

// Any thread; called on the signal thread with the signal's number.
void setQuitHandler(void (*handler)(int signal));

}  // namespace sunmere::toolkit
