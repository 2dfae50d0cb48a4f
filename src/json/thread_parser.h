// One JSON parser per thread, reused: a fresh parser allocates (and faults in) buffers the size
// of the document every time.
#pragma once

#include <simdjson.h>

#include <cstddef>

namespace sunmere::json {

// The calling thread's parser, with room for a document of that length; a parse with it
// invalidates what its previous parse returned.
simdjson::dom::parser& threadParser(size_t documentLength);

}  // namespace sunmere::json
