// Writes JSON the way the preferences file spells it.
#pragma once

#include <simdjson.h>

#include <string>
#include <string_view>

namespace sunmere::json {

// A JSON string: <, > and & as \u003c, \u003e, \u0026; invalid UTF-8 as \ufffd.
void appendString(std::string& out, std::string_view text);

// The shortest digits that read back exactly, also for large integral values (which get no
// fraction); plain notation between 1e-6 and 1e21, otherwise 1.5e+300 and 1e-7.
void appendNumber(std::string& out, double value);

// Any JSON value on one line, its strings and numbers (all as floating point) written as above.
void appendValue(std::string& out, simdjson::dom::element value);

}  // namespace sunmere::json
