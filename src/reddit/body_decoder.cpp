#include "reddit/details/body_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace sunmere::reddit {
namespace {

// As many codings as libcurl would undo; more is no honest response.
constexpr size_t kMaxCodings = 5;

std::string trimmedLower(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

struct BodyDecoder::Inflater {
  z_stream stream{};
  bool ended = false;  // the stream came to its end and nothing followed yet
  bool started = false;
  bool mayBeRaw;  // "deflate", which some servers send without its zlib wrapping
  bool raw = false;
  bool restIgnored = false;  // what follows the end is no further gzip member

  // 32 added to the window bits reads both the gzip and the zlib wrapping.
  explicit Inflater(bool deflate) : mayBeRaw(deflate) { inflateInit2(&stream, MAX_WBITS + 32); }
  ~Inflater() { inflateEnd(&stream); }
};

BodyDecoder::BodyDecoder() = default;
BodyDecoder::BodyDecoder(BodyDecoder&&) noexcept = default;
BodyDecoder& BodyDecoder::operator=(BodyDecoder&&) noexcept = default;
BodyDecoder::~BodyDecoder() = default;

std::expected<BodyDecoder, std::string> BodyDecoder::forEncodings(std::string_view contentEncodings) {
  BodyDecoder decoder;
  for (std::string_view rest = contentEncodings; !rest.empty();) {
    size_t comma = rest.find(',');
    std::string coding = trimmedLower(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (coding.empty() || coding == "identity") continue;
    if (coding != "gzip" && coding != "x-gzip" && coding != "deflate")
      return std::unexpected("unsupported content encoding \"" + coding + "\"");
    if (decoder.layers_.size() == kMaxCodings) return std::unexpected(std::string("too many content encodings"));
    decoder.layers_.insert(decoder.layers_.begin(), std::make_unique<Inflater>(coding == "deflate"));
  }
  return decoder;
}

std::expected<void, std::string> BodyDecoder::decode(std::string_view bytes, std::string& body, size_t maxBytes) {
  return feed(0, bytes, body, maxBytes);
}

std::expected<void, std::string> BodyDecoder::feed(size_t layer, std::string_view bytes, std::string& body,
                                                   size_t maxBytes) {
  if (layer == layers_.size()) {
    if (body.size() + bytes.size() > maxBytes) return std::unexpected(std::string());
    body.append(bytes);
    return {};
  }
  Inflater& inflater = *layers_[layer];
  if (inflater.restIgnored) return {};
  z_stream& stream = inflater.stream;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  bool first = !std::exchange(inflater.started, true);
  char out[16384];
  do {
    if (inflater.ended && stream.avail_in > 0) {
      // Concatenated gzip members make one body; anything else after the end (padding) is
      // ignored, as libcurl did.
      bool member = stream.next_in[0] == 0x1f && (stream.avail_in < 2 || stream.next_in[1] == 0x8b);
      if (!member) {
        inflater.restIgnored = true;
        break;
      }
      inflateReset(&stream);
      inflater.ended = false;
    }
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = sizeof out;
    int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_DATA_ERROR && first && inflater.mayBeRaw && !inflater.raw && stream.total_out == 0) {
      // Neither gzip nor zlib wrapping from the start: read it again as a bare deflate stream.
      inflater.raw = true;
      inflateEnd(&stream);
      stream = z_stream{};
      inflateInit2(&stream, -MAX_WBITS);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
      stream.avail_in = static_cast<uInt>(bytes.size());
      continue;
    }
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
      return std::unexpected(std::string("badly encoded response body: ") +
                             (stream.msg ? stream.msg : "inflate failed"));
    size_t produced = sizeof out - stream.avail_out;
    if (produced > 0) {
      // The next layer takes over the stream's input pointers only for its own stream.
      if (auto fed = feed(layer + 1, std::string_view(out, produced), body, maxBytes); !fed) return fed;
    }
    if (result == Z_STREAM_END) inflater.ended = true;
    if (result == Z_BUF_ERROR && produced == 0) break;
    // A full buffer may leave output waiting inside the stream.
  } while (stream.avail_in > 0 || stream.avail_out == 0);
  return {};
}

std::expected<void, std::string> BodyDecoder::finish() const {
  for (const auto& layer : layers_) {
    if (layer->ended || layer->stream.total_in == 0) continue;
    return std::unexpected(std::string("response body truncated: the compressed stream ends early"));
  }
  return {};
}

}  // namespace sunmere::reddit
