// Serves the sample feed on loopback until it is told to stop: for end-to-end tests and
// the offline demo. Prints its base address on the first line of standard output.
//   fake_api_server [--tls CERTIFICATE KEY] [--fail STATUS] [--top FILE]
//     --tls    serves HTTPS with that certificate
//     --fail   every request answers STATUS with a JSON message
//     --top    every top listing answers with the JSON in FILE
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "fakes/fake_api_server.h"

int main(int argc, char** argv) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads inherit this

  std::unique_ptr<FakeApiServer> made;
  int failStatus = 0;
  std::ostringstream topListing;
  for (int at = 1; at < argc; ++at) {
    std::string option = argv[at];
    if (option == "--tls" && at + 2 < argc) {
      made = std::make_unique<FakeApiServer>(argv[at + 1], argv[at + 2]);
      at += 2;
    } else if (option == "--fail" && at + 1 < argc) {
      failStatus = std::atoi(argv[++at]);
    } else if (option == "--top" && at + 1 < argc) {
      std::ifstream file(argv[++at], std::ios::binary);
      topListing << file.rdbuf();
    } else {
      std::cerr << "usage: fake_api_server [--tls CERTIFICATE KEY] [--fail STATUS] [--top FILE]\n";
      return 2;
    }
  }
  if (!made) made = std::make_unique<FakeApiServer>();
  FakeApiServer& server = *made;
  serveSampleFeed(server);
  if (!topListing.str().empty()) server.onJson("/r/UpliftingNews/top", topListing.str());
  if (failStatus != 0) {
    for (const char* path : {"/r/UpliftingNews/about", "/r/UpliftingNews/top"})
      server.onJson(path, R"({"message": "Service Unavailable", "error": )" + std::to_string(failStatus) + "}",
                    failStatus);
  }
  std::cout << server.base() << std::endl;
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
