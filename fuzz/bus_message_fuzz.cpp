// The reader of a bus's messages, which a hostile bus writes; a message it takes whole is
// exactly as long as it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "toolkit/details/bus_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sunmere::toolkit;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto length = busMessageLength(bytes, size_t{64} * 1024);
  if (!length || *length == 0 || *length > bytes.size()) return 0;
  auto message = decodeBusMessage(bytes.substr(0, *length));
  if (!message) return 0;
  if (message->body.size() > *length) std::abort();
  (void)stringArgument(*message);
  (void)variantBooleanArgument(*message);
  return 0;
}
