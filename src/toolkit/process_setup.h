// What the process needs in place before any thread starts or any file is opened.
#pragma once

namespace sunmere::toolkit {

// Call first in main. Opens descriptors 0, 1 and 2 on /dev/null where they are closed (else the
// first file or display connection would take their place and the log would be written into
// it); ignores SIGPIPE (a log reader that went away is no reason to die); blocks SIGTERM, SIGINT
// and SIGHUP in every thread, so the event loop takes them and quits as when the last window
// closes.
void prepareProcess();

// Reports the blocked quit signals; -1 when prepareProcess has not run.
int quitSignalDescriptor();

}  // namespace sunmere::toolkit
