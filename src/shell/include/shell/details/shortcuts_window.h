// The window that lists the program's keys, opened by F1 from any window.
#pragma once

#include <memory>

#include "toolkit/app.h"
#include "toolkit/window.h"

namespace sunmere::shell {

// Shows the list in a window of its own ("Keyboard shortcuts"), or shows the one already open.
// Called on the main window's dispatch thread, one call at a time.
void showShortcutsWindow(const std::shared_ptr<toolkit::App>& app, std::weak_ptr<toolkit::Window>& open);

}  // namespace sunmere::shell
