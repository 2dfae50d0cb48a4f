// The main entry: application, main window, event loop.
#pragma once

namespace sunmere::shell {

// Returns when no shown window remains; the caller ends the process.
void runMainEntry();

}  // namespace sunmere::shell
