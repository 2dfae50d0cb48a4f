// One plain sentence that tells a person why a request failed, for a notice; the failure's text
// stays the details.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "reddit/failure.h"

namespace sunmere::reddit {

inline constexpr std::size_t kMaxSentenceLength = 120;
inline constexpr std::string_view kUnexplainedSentence = "Something unexpected went wrong; the details follow.";

// At most kMaxSentenceLength characters of plain text (no markup, one line); a rate limit's reset
// in local time, "HH:MM" when it falls on the same day as now.
std::string plainSentence(const Failure& failure, std::time_t now);

// One line on what a person can try, for the kinds where there is something to try; empty for
// the others (a rate limit's sentence already gives the time).
std::string_view plainAdvice(const Failure& failure);

}  // namespace sunmere::reddit
