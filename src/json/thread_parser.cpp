#include "json/thread_parser.h"

#include <algorithm>
#include <cstring>

namespace sunmere::json {
namespace {

// Room grows in steps: pages of one listing differ by a few bytes, and room made to measure
// would be made again (buffers some ten times the text's size) for nearly every page.
constexpr size_t kRoomStep = size_t{256} * 1024;
// Real pages and preference files stay well below this.
constexpr size_t kLargeRoom = 4 * kRoomStep;

}  // namespace

void ReusableParser::makeRoom(size_t length) {
  if (length <= room_) return;
  size_t room = std::min((length / kRoomStep + 1) * kRoomStep, parser_.max_capacity());
  if (length > room) return;  // the parse reports the document as too large
  // Any failure leaves the room as it was; the parse then allocates for itself or reports it.
  if (parser_.allocate(room) || document_.allocate(room)) return;
  padded_.reset(new (std::nothrow) char[room + simdjson::SIMDJSON_PADDING]);
  room_ = padded_ ? room : 0;
}

simdjson::simdjson_result<simdjson::dom::element> ReusableParser::parse(std::string_view text) {
  // A response is checked for field errors and then decoded: the same text twice in a row.
  if (parsedLength_ && *parsedLength_ == text.size() && std::memcmp(padded_.get(), text.data(), text.size()) == 0)
    return document_.root();
  parsedLength_.reset();
  makeRoom(text.size());
  if (!padded_ || text.size() > room_) return parser_.parse_into_document(document_, text.data(), text.size());
  std::memcpy(padded_.get(), text.data(), text.size());
  std::memset(padded_.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  auto parsed = parser_.parse_into_document(document_, padded_.get(), text.size(), false);
  if (!parsed.error()) parsedLength_ = text.size();
  return parsed;
}

void ReusableParser::releaseLargeRoom() {
  if (room_ > kLargeRoom || parser_.capacity() > kLargeRoom) releaseRoom();
}

void ReusableParser::releaseRoom() {
  parser_ = simdjson::dom::parser();
  document_ = simdjson::dom::document();
  padded_.reset();
  room_ = 0;
  parsedLength_.reset();
}

ReusableParser& threadParser() {
  thread_local ReusableParser parser;
  return parser;
}

}  // namespace sunmere::json
