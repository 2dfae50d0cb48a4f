// Response bodies: the envelope, listing and community decoders and the failure-body rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "reddit/details/envelope.h"
#include "reddit/details/failure_body.h"

// Results are discarded, so an input counts as a failure only when a decoder crashes, hangs or
// trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  auto page = sunmere::reddit::decodeTopPageBody(
      body, [](const sunmere::reddit::PostRecord& post) { (void)post.printedForm(); });
  if (page) {
    std::string line;
    sunmere::reddit::appendPrintedForm(line, page->posts);
  }
  auto community = sunmere::reddit::decodeCommunityBody(body);
  // Decoding can succeed and still yield no community, so both levels are tested before the double
  // dereference.
  if (community && *community) (void)(*community)->printedForm();
  (void)sunmere::reddit::fieldErrorsText(body);
  (void)sunmere::reddit::serviceMessage(body);
  return 0;
}
