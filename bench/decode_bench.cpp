// Microseconds per page for the envelope decoder (as the client runs it, into the flow's records)
// and for a bare simdjson parse of the same bytes.
//   decode_bench decode|parse ITERATIONS FILE
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "reddit/details/envelope.h"

// Kept out of line so callgrind can count this function alone (--toggle-collect).
// Two texts in turn, one a byte longer: the decoder's parser does not parse a text again that
// it has just parsed, and every page a client decodes is a new one.
__attribute__((noinline)) size_t runMeasured(bool decode, int iterations, const std::string& body) {
  size_t seen = 0;
  simdjson::dom::parser parser;
  const std::string texts[] = {body, body + " "};
  for (int i = 0; i < iterations; ++i) {
    const std::string& text = texts[i % 2];
    if (decode) {
      auto page = sunmere::reddit::decodeTopPageBody(text);
      seen += page ? page->posts.size() : 0;
    } else {
      simdjson::dom::element document;
      seen += parser.parse(text).get(document) ? 0 : 1;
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
