// Checks made before Qt touches the windowing system.
#pragma once

#include <expected>
#include <string>

namespace sunmere::toolkit {

// The Qt platform to start on: where QT_QPA_PLATFORM names one, that one (told as "", Qt reads
// it itself) once its display answers; else Wayland when WAYLAND_DISPLAY leads to a compositor
// that answers, else X11 when the X server does. A reason when no display can be reached.
std::expected<std::string, std::string> chooseDisplayPlatform();

}  // namespace sunmere::toolkit
