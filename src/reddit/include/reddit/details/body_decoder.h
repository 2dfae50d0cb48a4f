// A response body as it came over the wire, decoded by its Content-Encoding. libcurl's own
// decoding cannot tell a compressed stream that was cut short from a whole one.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sunmere::reddit {

// What the request offers: the encodings this decoder reads.
inline constexpr const char* kAcceptedEncodings = "gzip, deflate";

class BodyDecoder {
 public:
  // From the Content-Encoding fields joined by commas, in the order the codings were applied
  // (none or "identity": the body as it is). Fails for a coding it does not read.
  static std::expected<BodyDecoder, std::string> forEncodings(std::string_view contentEncodings);
  BodyDecoder(BodyDecoder&&) noexcept;
  BodyDecoder& operator=(BodyDecoder&&) noexcept;
  ~BodyDecoder();

  // Appends what the bytes decode to; fails for bytes that do not decode, and before the
  // decoded body would pass maxBytes (the text then is empty).
  std::expected<void, std::string> decode(std::string_view bytes, std::string& body, size_t maxBytes);
  // Fails when a compressed stream has not come to its end.
  std::expected<void, std::string> finish() const;

 private:
  struct Inflater;
  BodyDecoder();
  std::expected<void, std::string> feed(size_t layer, std::string_view bytes, std::string& body, size_t maxBytes);
  std::vector<std::unique_ptr<Inflater>> layers_;  // the last coding applied first
};

}  // namespace sunmere::reddit
