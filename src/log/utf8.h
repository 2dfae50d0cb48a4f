// UTF-8 validity, as the log's quoting and the JSON writer need it.
#pragma once

#include <cstddef>
#include <string_view>

namespace sunmere::log {

// The length of the valid UTF-8 sequence that starts at text[at], or 0 when it is not one.
size_t validUtf8SequenceLength(std::string_view text, size_t at);

}  // namespace sunmere::log
