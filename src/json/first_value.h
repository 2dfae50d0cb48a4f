// Reads the first JSON value of a text; whatever follows it is ignored.
#pragma once

#include <simdjson.h>

#include <expected>
#include <string>
#include <string_view>

namespace sunmere::json {

// The length of the first JSON value after leading whitespace, found lexically
// (brackets and strings only); the parse then checks it. Empty input is an error.
std::expected<size_t, std::string> firstValueEnd(std::string_view text);

// Parses the first value into the parser's document; errors carry a readable text.
std::expected<simdjson::dom::element, std::string> parseFirstValue(simdjson::dom::parser& parser,
                                                                   std::string_view text);

}  // namespace sunmere::json
