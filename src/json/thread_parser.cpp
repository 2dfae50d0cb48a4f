#include "json/thread_parser.h"

#include <algorithm>

namespace sunmere::json {

namespace {

// Room grows in steps: pages of a listing differ by a few bytes, and each growth reallocates
// (and faults in) buffers some ten times the document's size. Unused room is never touched.
constexpr size_t kRoomStep = 256 * 1024;

}  // namespace

simdjson::dom::parser& threadParser(size_t documentLength) {
  thread_local simdjson::dom::parser parser;
  if (parser.capacity() < documentLength) {
    size_t room = (documentLength / kRoomStep + 1) * kRoomStep;
    // Without the room the parse itself allocates what it needs, or reports it cannot.
    auto grown = parser.allocate(std::min(room, parser.max_capacity()));
    (void)grown;
  }
  return parser;
}

}  // namespace sunmere::json
