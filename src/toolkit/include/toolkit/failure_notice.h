// A desktop notification that tells the person why the program ends, where a launcher shows
// no log.
#pragma once

#include <string>

namespace sunmere::toolkit {

// Any thread, once the App exists. Sent through the freedesktop Notifications service on the
// session bus; returns within half a second whether or not a service answered, so a desktop
// without one barely delays what follows. The body is the text, shortened to a few hundred
// characters.
void notifyFailure(const std::string& summary, const std::string& text);

}  // namespace sunmere::toolkit
