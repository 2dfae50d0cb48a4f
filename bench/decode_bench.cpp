// Microseconds per page for the envelope decoder and for a bare simdjson parse of the same bytes.
//   decode_bench decode|parse ITERATIONS FILE
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "reddit/envelope.h"

// Kept out of line so callgrind can count this function alone (--toggle-collect).
__attribute__((noinline)) size_t runMeasured(bool decode, int iterations, const std::string& body) {
  size_t seen = 0;
  simdjson::dom::parser parser;
  for (int i = 0; i < iterations; ++i) {
    if (decode) {
      auto page = sunmere::reddit::decodeListingBody(body);
      seen += page ? page->posts.size() : 0;
    } else {
      simdjson::dom::element document;
      seen += parser.parse(body).get(document) ? 0 : 1;
    }
  }
  return seen;
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  bool decode = std::strcmp(argv[1], "decode") == 0;
  int iterations = std::atoi(argv[2]);
  std::ifstream in(argv[3], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  auto start = std::chrono::steady_clock::now();
  size_t seen = runMeasured(decode, iterations, body);
  double took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.2f %zu\n", iterations ? took / iterations : 0.0, seen);
  return 0;
}
