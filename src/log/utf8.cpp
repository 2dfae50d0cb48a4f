/*
 * Checks one UTF-8 sequence by its lead byte, its continuation bytes and then its decoded code
 * point; `at` must lie inside the text, since the lead is read before the bounds check.
 */
#include "log/utf8.h"

#include <cstdint>

namespace sunmere::log {

size_t validUtf8SequenceLength(std::string_view text, size_t at) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  // C0 and C1 could only start overlong two-byte forms, so the later overlong test needs just
  // lengths 3 and 4.
  size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                  : lead >= 0xE0 && lead < 0xF0 ? 3
                  : lead >= 0xC2 && lead < 0xE0 ? 2
                                                : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
  // The mask drops the length bits: E2 82 AC keeps 2 from its lead and decodes to 0x20AC.
  uint32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (byte(at + k) & 0x3F);
  bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  bool outOfRange = code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
  return overlong || outOfRange ? 0 : length;
}

}  // namespace sunmere::log
