// Changes that Qt's accessibility bridge leaves out or sends in a form readers cannot use, sent
// on the bus it uses.
#pragma once

class QString;
class QWidget;

namespace sunmere::toolkit {

// Tells the screen readers listening on the accessibility bus that `widget` became busy or
// idle. Qt's bridge answers for the busy state when asked but sends no event when it changes,
// so a listener would hear nothing of a long wait. Does nothing while no bridge is connected.
void announceBusyState(QWidget* widget, bool busy);

// Tells them that `widget`'s description is now `description`, with the text in the event as
// AT-SPI has it. Qt 6.4's bridge puts the object where the text belongs, and Orca 43, which
// speaks a new description of the focused object, then speaks nothing. Send it after the
// change, so that a reader asking afterwards reads the same. Does nothing while no bridge is
// connected.
void announceDescription(QWidget* widget, const QString& description);

}  // namespace sunmere::toolkit
