// UTF-8 validity and character boundaries, as the log's quoting, the JSON writer and every cut
// of a text need them.
#pragma once

#include <cstddef>
#include <string_view>

namespace sunmere::log {

// The length of the valid UTF-8 sequence that starts at text[at], or 0 when it is not one.
size_t validUtf8SequenceLength(std::string_view text, size_t at);

// A byte that continues a sequence rather than starting a character.
inline bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The length of the longest start of text no longer than `limit` that does not end inside a
// character (a cut there would leave a broken sequence).
inline size_t characterCut(std::string_view text, size_t limit) {
  if (limit >= text.size()) return text.size();
  while (limit > 0 && isContinuationByte(text[limit])) --limit;
  return limit;
}

}  // namespace sunmere::log
