#include <cstdio>
#include <string>
#include <vector>

#include "log/log.h"
#include "reddit/client.h"
#include "shell/details/main_window.h"
#include "shell/details/startup_report.h"
#include "toolkit/process_setup.h"

int main(int argc, char** argv) {
  sunmere::toolkit::prepareProcess();
  if (auto descriptors = sunmere::toolkit::raiseDescriptorLimit(); !descriptors) SM_FATAL(descriptors.error());
  // The process's client exists before the start-up report, as the program's order has it;
  // libcurl itself is loaded later, on first use.
  sunmere::reddit::createProcessClient();
  sunmere::shell::writeStartupReport(std::vector<std::string>(argv, argv + argc), sunmere::shell::realProcessFacts());
  sunmere::shell::runMainEntry();
  // Dispatch threads may still be running a handler: end without tearing down what they use.
  // A failure that one of them has logged meanwhile still ends the process as a failure.
  std::fflush(nullptr);
  sunmere::log::endProcess(0);
}
