/*
 * Overwrites the stored cursor with one space on each call, whatever it held before; the two
 * values read first are only logged and decide nothing.
 */
#include "prefs/first_run_defaults.h"

#include "log/log.h"

namespace sunmere::prefs {

void writeFirstRunDefaults(toolkit::Preferences& preferences) {
  SM_LOG("Preferences InitWithFallback 21");
  SM_LOG("Preferences ApplicationLuckyNumber", preferences.intWithFallback("ApplicationLuckyNumber", 21));
  SM_LOG("Preferences RegularExpression", preferences.string("RegularExpression"));
  SM_LOG("Preferences NOT present!");
  SM_LOG("Preferences SetString resp.After", " ");
  preferences.setString(kCursorKey, " ");
}

}  // namespace sunmere::prefs
