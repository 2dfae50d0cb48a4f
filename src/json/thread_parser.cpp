#include "json/thread_parser.h"

namespace sunmere::json {

simdjson::dom::parser& threadParser() {
  thread_local simdjson::dom::parser parser;
  return parser;
}

}  // namespace sunmere::json
