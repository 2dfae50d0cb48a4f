// A desktop notification that tells the person what failed (why the program ends, or what it
// could not do), where a launcher shows no log.
#pragma once

#include <string>
#include <string_view>

namespace sunmere::toolkit {

// Any thread, once the App exists. Sent through the freedesktop Notifications service on the
// session bus; returns within half a second whether or not a service answered, so a desktop
// without one barely delays what follows. The body is the plain sentence, then on the next line
// the details' first line (an HTML page in them reduced to its title), cut to 150 characters; the
// log keeps them whole.
void notifyFailure(const std::string& summary, const std::string& sentence, const std::string& details);

// The same for a failure the program goes on after, as an ordinary notice: returns at once, and
// the notice is sent (or given up on, within a few seconds) in the background.
void notifyProblem(const std::string& summary, const std::string& sentence, const std::string& details);

// The body as sent: escaped for a service that reads markup in it, so that an error's "<" or "&"
// shows as written there too.
std::string noticeBody(std::string_view sentence, std::string_view details, bool serviceReadsMarkup);

}  // namespace sunmere::toolkit
