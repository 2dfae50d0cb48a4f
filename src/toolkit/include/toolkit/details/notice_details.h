// What of an error a notice shows: the part a person can read at a glance.
#pragma once

#include <string>
#include <string_view>

namespace sunmere::toolkit {

// The error's first line, after an HTML page in it is reduced to the page's title, or to what
// came before the page (the status line) when it has none. Not yet escaped or cut.
std::string noticeDetails(std::string_view error);

}  // namespace sunmere::toolkit
