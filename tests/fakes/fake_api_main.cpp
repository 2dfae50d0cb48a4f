// Serves the sample feed on loopback until it is told to stop: for end-to-end tests and
// the offline demo. Prints its base address on the first line of standard output.
//   fake_api_server [--fail STATUS]   every request answers STATUS with a JSON message
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "fakes/fake_api_server.h"

int main(int argc, char** argv) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads inherit this

  FakeApiServer server;
  serveSampleFeed(server);
  if (argc == 3 && std::string(argv[1]) == "--fail") {
    int status = std::atoi(argv[2]);
    for (const char* path : {"/r/UpliftingNews/about", "/r/UpliftingNews/top"})
      server.onJson(path, R"({"message": "Service Unavailable", "error": )" + std::to_string(status) + "}", status);
  }
  std::cout << server.base() << std::endl;
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
