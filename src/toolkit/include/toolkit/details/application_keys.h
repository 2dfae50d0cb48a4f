// Keys that act from any of the program's windows.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace sunmere::toolkit {

// Each key ("F5", "Ctrl+R") calls `pressed` from whichever window has the focus, for as long as
// `owner` lives; GUI thread only.
void addApplicationKeys(QWidget* owner, const std::vector<std::string>& keys, const std::function<void()>& pressed);

}  // namespace sunmere::toolkit
