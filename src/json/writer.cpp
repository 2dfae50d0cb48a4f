#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "log/hex_digits.h"
#include "log/utf8.h"

namespace sunmere::json {
namespace {

void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += log::lowerHexDigit(code >> shift);
}

}  // namespace

void appendString(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t length = log::validUtf8SequenceLength(text, i);
      if (length == 0) {
        out += "\\ufffd";
        ++i;
        continue;
      }
      std::string_view sequence = text.substr(i, length);
      // Line and paragraph separators break JavaScript readers of the file.
      if (sequence == "\u2028") out += "\\u2028";
      else if (sequence == "\u2029") out += "\\u2029";
      else out += sequence;
      i += length;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<':
      case '>':
      case '&': appendUnicodeEscape(out, c); break;
      default:
        if (c < 0x20) appendUnicodeEscape(out, c);
        else out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
}

void appendNumber(std::string& out, double value) {
  // JSON has no form for them; nothing read from JSON holds them.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest scientific form of a double has at most 24 characters, so the conversion cannot
  // run out of room.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, result.ptr);  // "-1.2345e+19": the shortest digits that read back
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  // The digits without their point; the exponent tells where it belongs. 12.5 arrives as
  // "1.25e+01" and gives "125" and 1.
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  std::string_view exponentText = text.substr(e + 1);
  // from_chars accepts a minus sign but no plus.
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  double magnitude = std::fabs(value);
  int count = static_cast<int>(digits.size());
  // The sign is already written, so negative zero becomes "-0".
  if (magnitude == 0) {
    out += '0';
  } else if (magnitude >= 1e-6 && magnitude < 1e21) {
    // 1500 has digits "15" and exponent 3, so two zeros follow; 12.5 gets its point after two
    // digits; 0.05 has exponent -2, so one zero goes between "0." and "5".
    if (exponent >= count - 1) out += digits + std::string(static_cast<size_t>(exponent - (count - 1)), '0');
    else if (exponent >= 0) out += digits.insert(static_cast<size_t>(exponent) + 1, ".");
    else out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    // The exponent is printed from its integer, so "1e-07" loses its padding and becomes "1e-7".
    out += digits.front();
    if (count > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(exponent < 0 ? -exponent : exponent);
  }
}

void appendValue(std::string& out, simdjson::dom::element value) {
  using Type = simdjson::dom::element_type;
  switch (value.type()) {
    case Type::ARRAY: {
      out += '[';
      bool first = true;
      // The switch has already settled the type, so the unchecked access here and in the other
      // cases cannot fail.
      simdjson::dom::array items = value.get_array().value_unsafe();
      for (simdjson::dom::element item : items) {
        if (!first) out += ',';
        first = false;
        appendValue(out, item);
      }
      out += ']';
      break;
    }
    case Type::OBJECT: {
      out += '{';
      bool first = true;
      simdjson::dom::object fields = value.get_object().value_unsafe();
      for (auto field : fields) {
        if (!first) out += ',';
        first = false;
        appendString(out, field.key);
        out += ':';
        appendValue(out, field.value);
      }
      out += '}';
      break;
    }
    case Type::STRING: appendString(out, value.get_string().value_unsafe()); break;
    // Integers pass through double, so beyond 2^53 they may be rounded: 9007199254740993 is
    // written as 9007199254740992.
    case Type::INT64:
    case Type::UINT64:
    case Type::DOUBLE: appendNumber(out, value.get_double().value_unsafe()); break;
    case Type::BOOL: out += value.get_bool().value_unsafe() ? "true" : "false"; break;
    case Type::NULL_VALUE: out += "null"; break;
  }
}

}  // namespace sunmere::json
