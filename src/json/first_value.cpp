/*
 * Parses the whole text and, only when that fails, scans for the end of the first value and parses
 * that prefix alone: {"a":1} x is cut at 7.
 */
#include "json/first_value.h"

namespace sunmere::json {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool endsScalar(char c) { return isSpace(c) || c == ',' || c == ']' || c == '}' || c == '[' || c == '{' || c == '"'; }

std::expected<size_t, std::string> firstValueEnd(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  if (i == text.size()) return std::unexpected("unexpected end of JSON input");
  char first = text[i];
  // A number or literal runs to the next delimiter; a stray leading comma gives an empty prefix,
  // which the parse rejects.
  if (first != '{' && first != '[' && first != '"') {
    while (i < text.size() && !endsScalar(text[i])) ++i;
    return i;
  }
  // Both bracket kinds share one count, so "[1}" ends at 3 and the mismatch is left to the parser.
  size_t depth = 0;
  bool inString = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // The byte after a backslash is skipped, so an escaped quote does not close the string.
      if (c == '\\') ++i;
      else if (c == '"') {
        inString = false;
        if (depth == 0) return i + 1;
      }
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') ++depth;
    else if ((c == '}' || c == ']') && depth > 0 && --depth == 0) return i + 1;
  }
  return std::unexpected("unexpected end of JSON input");
}

}  // namespace

std::expected<simdjson::dom::element, std::string> parseFirstValue(ReusableParser& parser, std::string_view text) {
  simdjson::dom::element value;
  // Nearly always the text is exactly one value: parse it whole, and look for where the
  // first value ends only when that fails.
  auto error = parser.parse(text).get(value);
  if (!error) return value;
  auto end = firstValueEnd(text);
  if (!end) return std::unexpected(end.error());
  // When the value reaches the end of the text, the first parse's error stands.
  if (*end < text.size()) error = parser.parse(text.substr(0, *end)).get(value);
  if (error) return std::unexpected(std::string("invalid JSON: ") + simdjson::error_message(error));
  return value;
}

}  // namespace sunmere::json
