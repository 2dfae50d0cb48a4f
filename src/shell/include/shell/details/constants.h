/*
 * Fixed texts that the main window passes to the application, the log, its labels and the login.
 */
#pragma once

namespace sunmere::shell {

inline constexpr const char* kApplicationIdentifier = "org.sunmere.headline";
inline constexpr const char* kApplicationName = "Sunmere";
inline constexpr const char* kVersionText = "(theSunmere) version 0.4.7";
inline constexpr const char* kCommunityName = "UpliftingNews";

}  // namespace sunmere::shell
