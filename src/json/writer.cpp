#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "log/utf8.h"

namespace sunmere::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

}  // namespace

void appendString(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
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
  char buffer[64];
  double magnitude = std::fabs(value);
  bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                              plain ? std::chars_format::fixed : std::chars_format::scientific);
  std::string text(buffer, result.ptr);
  // 1e-07 is written 1e-7.
  if (auto e = text.find("e-0"); e != std::string::npos && text.size() == e + 4) text.erase(e + 2, 1);
  out += text;
}

}  // namespace sunmere::json
