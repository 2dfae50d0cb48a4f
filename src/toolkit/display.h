// Checks made before Qt touches the windowing system.
#pragma once

#include <optional>
#include <string>

namespace sunmere::toolkit {

// Qt's own messages go to the diagnostic log; a fatal one ends the process with status 1.
void routeQtMessagesToLog();

// A reason when the X display that Qt would use cannot be reached.
std::optional<std::string> findDisplayProblem();

}  // namespace sunmere::toolkit
