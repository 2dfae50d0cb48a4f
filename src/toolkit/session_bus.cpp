#include "toolkit/details/session_bus.h"

#include <cstdlib>
#include <string>

#include "system/environment.h"
#include "toolkit/details/bus_probe.h"
#include "toolkit/details/problem_report.h"

namespace sunmere::toolkit {
namespace {

// For both buses together; a healthy bus answers within a millisecond or two.
constexpr std::chrono::milliseconds kStartBudget{2000};

// Sockets under a plain file cannot exist: connecting fails at once.
constexpr const char* kNoSessionBus = "unix:path=/dev/null/no-session-bus";
constexpr const char* kNoAccessibilityBus = "unix:path=/dev/null/no-accessibility-bus";

const BusCall kScreenReaderEnabled{"org.a11y.Bus",
                                   "/org/a11y/bus",
                                   "org.freedesktop.DBus.Properties",
                                   "Get",
                                   {"org.a11y.Status", "ScreenReaderEnabled"}};
const BusCall kAccessibilityBusAddress{"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", {}};

void keepAway(const char* variable, const char* deadAddress, const char* reason, const std::string& cause) {
  SM_REPORT_PROBLEM(reason, cause);
  // NOLINTNEXTLINE(concurrency-mt-unsafe): runs before Qt, so before any thread but this one
  ::setenv(variable, deadAddress, 1);
}

// The accessibility bus's address as Qt's bridge would ask the session bus for it: empty when
// it would not ask (no screen reader said to run) or gets no address.
std::expected<std::string, std::string> askForAccessibilityBus(BusProbe& session) {
  if (!session.usable()) return std::string();
  if (system::environmentValue(system::kAccessibilityAlwaysOnVariable).empty()) {
    auto enabled = session.call(kScreenReaderEnabled);
    if (!enabled) return std::unexpected(enabled.error());
    if (!variantBooleanArgument(*enabled).value_or(false)) return std::string();
  }
  auto address = session.call(kAccessibilityBusAddress);
  if (!address) return std::unexpected(address.error());
  return stringArgument(*address).value_or(std::string());
}

}  // namespace

void keepAwayUnansweringBuses() {
  const ProbeDeadline deadline{std::chrono::steady_clock::now() + kStartBudget, kStartBudget};
  std::string runtime = system::environmentValue(system::kRuntimeFolderVariable);
  std::string sessionAddress = system::environmentValue(system::kSessionBusVariable);
  // Without an address the bus library looks in the runtime folder (and else asks no one).
  if (sessionAddress.empty() && !runtime.empty()) sessionAddress = "unix:path=" + runtime + "/bus";
  auto session = BusProbe::open(sessionAddress, runtime, deadline);
  if (!session) keepAway(system::kSessionBusVariable, kNoSessionBus, "Session bus not usable:", session.error());

  std::string accessibilityAddress = system::environmentValue(system::kAccessibilityBusVariable);
  if (accessibilityAddress.empty() && session) {
    auto handedOut = askForAccessibilityBus(*session);
    if (!handedOut) {
      keepAway(system::kAccessibilityBusVariable, kNoAccessibilityBus,
               "Accessibility bus not usable:", "org.a11y.Bus on " + sessionAddress + ": " + handedOut.error());
      return;
    }
    accessibilityAddress = *handedOut;
  }
  if (accessibilityAddress.empty()) return;
  auto accessibility = BusProbe::open(accessibilityAddress, runtime, deadline);
  if (!accessibility)
    keepAway(system::kAccessibilityBusVariable, kNoAccessibilityBus,
             "Accessibility bus not usable:", accessibility.error());
}

}  // namespace sunmere::toolkit
