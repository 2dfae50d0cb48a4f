// Compresses text as a server does for a compressed body.
#pragma once

#include <zlib.h>

#include <string>

// windowBits as deflateInit2 takes them: 16 + MAX_WBITS for gzip, MAX_WBITS for zlib's own
// wrapping, -MAX_WBITS for a bare deflate stream.
inline std::string compressed(const std::string& text, int windowBits) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

inline std::string gzip(const std::string& text) { return compressed(text, 16 + MAX_WBITS); }
