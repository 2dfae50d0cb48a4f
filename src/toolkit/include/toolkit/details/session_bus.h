// A bus that accepts a connection and then answers half-way or never would hold the GUI thread
// for ever: Qt connects to the session bus, and its accessibility bridge to the accessibility
// bus, before the first window shows, and waits.
#pragma once

namespace sunmere::toolkit {

// Before the toolkit starts: the session bus, and the accessibility bus as Qt would find it
// (AT_SPI_BUS_ADDRESS, else what org.a11y.Bus on the session bus hands out), are each probed
// within one start-up budget. One that does not pass is kept out of the process's reach (its
// address replaced by one that fails at once), with one problem report naming it; the program
// then runs without what needs that bus (accessibility; for the session bus, the failure notice).
void keepAwayUnansweringBuses();

}  // namespace sunmere::toolkit
