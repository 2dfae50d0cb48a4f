// A session bus that accepts a connection and then never answers would hold the GUI thread for
// ever (Qt's accessibility bridge connects to it before the first window shows, and waits).
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace sunmere::toolkit {

// Connects to the first unix socket in a bus address ("unix:path=..." or
// "unix:abstract=...") and starts the bus's authentication: fails when the bus does not answer
// within the limit or answers what no bus says. A bus that cannot be reached at all, or an
// address of another kind, passes: connecting to those fails or works at once.
std::expected<void, std::string> probeSessionBus(std::string_view address, std::chrono::milliseconds limit);

// Before the toolkit starts: a session bus that does not answer is kept out of the process's
// reach (its address replaced by one that fails at once), with one problem report; the program
// then runs without accessibility and without the failure notice.
void keepAwayAnUnansweringSessionBus();

}  // namespace sunmere::toolkit
