// Reads the first JSON value of a text; whatever follows it is ignored.
#pragma once

#include <simdjson.h>

#include <expected>
#include <string>
#include <string_view>

#include "json/thread_parser.h"

namespace sunmere::json {

// Parses the first value into the parser's document; errors carry a readable text. The value's
// end is found lexically (brackets and strings only) and the parse then checks it.
std::expected<simdjson::dom::element, std::string> parseFirstValue(ReusableParser& parser, std::string_view text);

}  // namespace sunmere::json
