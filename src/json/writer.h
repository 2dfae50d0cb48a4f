// Writes JSON the way the preferences file spells it.
#pragma once

#include <string>
#include <string_view>

namespace sunmere::json {

// A JSON string: <, > and & as \u003c, \u003e, \u0026; invalid UTF-8 as \ufffd.
void appendString(std::string& out, std::string_view text);

// The shortest text that reads back exactly; integral values without a fraction,
// plain notation between 1e-6 and 1e21.
void appendNumber(std::string& out, double value);

}  // namespace sunmere::json
