// State changes that Qt's accessibility bridge leaves out, sent on the bus it uses.
#pragma once

class QWidget;

namespace sunmere::toolkit {

// Tells the screen readers listening on the accessibility bus that `widget` became busy or
// idle. Qt's bridge answers for the busy state when asked but sends no event when it changes,
// so a listener would hear nothing of a long wait. Does nothing while no bridge is connected.
void announceBusyState(QWidget* widget, bool busy);

}  // namespace sunmere::toolkit
