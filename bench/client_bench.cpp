// The client's side of the flow alone: the same three requests as floor N through the
// program's own client (transport, checks, decoding); prints microseconds and the page faults meanwhile.
//   client_bench BASE
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "reddit/client.h"
#include "reddit/curl_library.h"

using namespace sunmere::reddit;

static long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  prepareNetwork();  // done ahead in the program too, as floor N has libcurl loaded from the start
  long faultsBefore = minorFaults();
  auto start = std::chrono::steady_clock::now();
  Client client(argv[1]);
  RequestContext context;
  if (!client.community(context, "UpliftingNews")) return 1;
  for (const char* after : {" ", "t3_p1x19"})
    if (!client.topPosts(context, "UpliftingNews", {.limit = 20, .after = after, .before = "", .timeRange = "all"}))
      return 1;
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::printf("%lld %ld\n", static_cast<long long>(took.count()), minorFaults() - faultsBefore);
  return 0;
}
