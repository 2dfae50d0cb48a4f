// One JSON parser per thread, reused: a fresh parser allocates (and faults in) buffers the size
// of the document every time.
#pragma once

#include <simdjson.h>

namespace sunmere::json {

// The calling thread's parser; a parse with it invalidates what its previous parse returned.
simdjson::dom::parser& threadParser();

}  // namespace sunmere::json
