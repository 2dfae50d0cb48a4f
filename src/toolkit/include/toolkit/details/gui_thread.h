// Hands work to the GUI thread, which owns every QWidget.
#pragma once

#include <functional>

namespace sunmere::toolkit {

// Queued behind earlier posts; returns at once.
void postToGui(std::function<void()> work);
// Runs it there and waits; runs it directly when already on the GUI thread.
void runOnGui(const std::function<void()>& work);

}  // namespace sunmere::toolkit
