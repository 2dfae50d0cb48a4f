// Serves the sample feed on loopback until it is told to stop: for end-to-end tests and
// the offline demo. Prints its base address on the first line of standard output.
//   fake_api_server [--tls CERTIFICATE KEY] [--fail STATUS [--message TEXT]] [--rate-limit SECONDS] [--top FILE]
//     --tls         serves HTTPS with that certificate
//     --fail        every request answers STATUS with a JSON message ("Service Unavailable" or TEXT)
//     --rate-limit  every answer says the budget is spent until SECONDS from now
//     --top         every top listing answers with the JSON in FILE
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "fakes/fake_api_server.h"
#include "json/writer.h"

namespace {
constexpr const char* kFeedPaths[] = {"/r/UpliftingNews/about", "/r/UpliftingNews/top"};
}  // namespace

int main(int argc, char** argv) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads inherit this

  std::unique_ptr<FakeApiServer> made;
  int failStatus = 0;
  std::string failMessage = "Service Unavailable";
  std::string rateReset;
  std::ostringstream topListing;
  for (int at = 1; at < argc; ++at) {
    std::string option = argv[at];
    if (option == "--tls" && at + 2 < argc) {
      made = std::make_unique<FakeApiServer>(argv[at + 1], argv[at + 2]);
      at += 2;
    } else if (option == "--fail" && at + 1 < argc) {
      failStatus = std::atoi(argv[++at]);
    } else if (option == "--message" && at + 1 < argc) {
      failMessage = argv[++at];
    } else if (option == "--rate-limit" && at + 1 < argc) {
      rateReset = argv[++at];
    } else if (option == "--top" && at + 1 < argc) {
      std::ifstream file(argv[++at], std::ios::binary);
      topListing << file.rdbuf();
    } else {
      std::cerr << "usage: fake_api_server [--tls CERTIFICATE KEY] [--fail STATUS [--message TEXT]] "
                   "[--rate-limit SECONDS] [--top FILE]\n";
      return 2;
    }
  }
  if (!made) made = std::make_unique<FakeApiServer>();
  FakeApiServer& server = *made;
  serveSampleFeed(server);
  if (!topListing.str().empty()) server.onJson("/r/UpliftingNews/top", topListing.str());
  if (failStatus != 0) {
    std::string body;
    sunmere::json::appendString(body, failMessage);
    body = R"({"message": )" + body + R"(, "error": )" + std::to_string(failStatus) + "}";
    for (const char* path : kFeedPaths) server.onJson(path, body, failStatus);
  }
  if (!rateReset.empty()) {
    for (const char* path : kFeedPaths)
      server.on(path, [rateReset](const httplib::Request&, httplib::Response& response) {
        response.status = 429;
        response.set_header("x-ratelimit-remaining", "0");
        response.set_header("x-ratelimit-used", "100");
        response.set_header("x-ratelimit-reset", rateReset);
        response.set_content(R"({"message": "Too Many Requests", "error": 429})", "application/json");
      });
  }
  std::cout << server.base() << std::endl;
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
