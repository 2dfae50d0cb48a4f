// Qt's own messages, as the toolkit's problem reports.
#pragma once

namespace sunmere::toolkit {

// Before Qt starts. Warnings and other messages become problem reports (the harmless ones listed
// in qt_messages.cpp are dropped); a fatal one ends the process with status 1.
void routeQtMessagesToLog();

}  // namespace sunmere::toolkit
