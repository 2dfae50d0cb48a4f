// What the process needs in place before any thread starts or any file is opened.
#pragma once

namespace sunmere::toolkit {

// Call first in main. Opens descriptors 0, 1 and 2 on /dev/null where they are closed (else the
// first file or display connection would take their place and the log would be written into
// it); ignores SIGPIPE (a log reader that went away is no reason to die) and SIGXFSZ (a write
// past the file-size limit fails as a write); blocks SIGTERM, SIGINT and SIGHUP in every thread
// (those the process was started ignoring, as under nohup, stay ignored) and takes them on a
// thread of its own: once a quit handler is set they go to it, before that they end the
// process as they would have.
void prepareProcess();

// Any thread; called on the signal thread with the signal's number.
void setQuitHandler(void (*handler)(int signal));

}  // namespace sunmere::toolkit
