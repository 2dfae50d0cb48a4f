/*
 * Turns a response body into text for a failure message. Both body readers parse with the thread's
 * parser and copy what they need into strings, since simdjson's views last only until that parser
 * parses again. boundedForFailure shortens whatever text it is given and does not look at JSON.
 */
#include "reddit/details/failure_body.h"

#include <simdjson.h>

#include "json/thread_parser.h"
#include "log/log.h"
#include "log/utf8.h"

namespace sunmere::reddit {
namespace {

std::string stringOrEmpty(simdjson::dom::element value) {
  std::string_view text;
  return value.get_string().get(text) ? std::string() : std::string(text);
}

}  // namespace

std::optional<std::string> fieldErrorsText(const std::string& body) {
  auto& parser = json::threadParser();
  simdjson::dom::element whole;
  simdjson::dom::array errors;
  if (body.empty() || parser.parse(body).get(whole) || !whole.is_object()) return std::nullopt;
  // simdjson passes a lookup error along the chain, so a missing "json" ends here just like a
  // missing or empty "errors".
  if (whole["json"]["errors"].get_array().get(errors) || errors.size() == 0) return std::nullopt;
  std::string text;
  for (auto entry : errors) {
    std::string parts[3];  // label, reason, field
    simdjson::dom::array items;
    // An entry that is no array keeps three empty parts but still gets its clause.
    if (!entry.get_array().get(items)) {
      size_t i = 0;
      for (auto item : items)
        if (i < 3) parts[i++] = stringOrEmpty(item);
    }
    if (!text.empty()) text += ";";
    text += "field " + log::quoted(parts[2]) + " caused " + parts[0] + ": " + parts[1];
  }
  return text;
}

std::string serviceMessage(const std::string& body) {
  if (body.empty()) return {};
  auto& parser = json::threadParser();
  simdjson::dom::element value;
  if (parser.parse(body).get(value)) return body;
  if (value.is_null()) return {};
  if (!value.is_object()) return body;
  simdjson::dom::element message;
  if (value["message"].get(message) || message.is_null()) return {};
  std::string_view text;
  if (message.get_string().get(text)) return body;
  return std::string(text);
}

std::string boundedForFailure(std::string_view text) {
  if (text.size() <= kQuotedTextLimit) return std::string(text);
  size_t cut = log::characterCut(text, kQuotedTextLimit);
  // For 5000 ASCII bytes cut is 4096, and the note counts 904 more bytes.
  return std::string(text.substr(0, cut)) + " ... (" + std::to_string(text.size() - cut) + " more bytes)";
}

}  // namespace sunmere::reddit
