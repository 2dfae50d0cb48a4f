#include "toolkit/details/session_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <optional>

#include "system/environment.h"
#include "system/file_descriptor.h"
#include "system/system_error.h"
#include "toolkit/details/problem_report.h"

namespace sunmere::toolkit {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kAnswerLimit{2000};

// The socket that the first entry of a bus address names when it is a unix socket, "%XX"
// escapes undone; an abstract socket's name starts with a zero byte.
std::optional<std::string> unixSocketName(std::string_view address) {
  std::string_view entry = address.substr(0, address.find(';'));
  if (!entry.starts_with("unix:")) return std::nullopt;
  entry.remove_prefix(5);
  while (!entry.empty()) {
    std::string_view pair = entry.substr(0, entry.find(','));
    entry.remove_prefix(std::min(entry.size(), pair.size() + 1));
    std::string name;
    if (pair.starts_with("abstract=")) name += '\0';
    else if (!pair.starts_with("path=")) continue;
    pair.remove_prefix(pair.find('=') + 1);
    for (size_t i = 0; i < pair.size(); ++i) {
      unsigned byte = 0;
      if (pair[i] == '%' && i + 2 < pair.size() &&
          std::from_chars(pair.data() + i + 1, pair.data() + i + 3, byte, 16).ptr == pair.data() + i + 3) {
        name += static_cast<char>(byte);
        i += 2;
      } else {
        name += pair[i];
      }
    }
    return name;
  }
  return std::nullopt;
}

// Waits for the descriptor to be ready for events, until the deadline.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{fd, events, 0};
    int n = ::poll(&ready, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

std::expected<void, std::string> probeSessionBus(std::string_view address, std::chrono::milliseconds limit) {
  auto name = unixSocketName(address);
  if (!name || name->empty() || name->size() >= sizeof(sockaddr_un::sun_path)) return {};
  system::FileDescriptor bus(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!bus) return {};
  sockaddr_un socketAddress{};
  socketAddress.sun_family = AF_UNIX;
  name->copy(socketAddress.sun_path, name->size());
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name->size() + (name->front() ? 1 : 0));
  const auto deadline = Clock::now() + limit;
  auto noAnswer = [&] {
    return std::unexpected(std::string(address) + ": no answer within " + std::to_string(limit.count()) + " ms");
  };
  if (::connect(bus.get(), reinterpret_cast<sockaddr*>(&socketAddress), length) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return {};
    if (!waitFor(bus.get(), POLLOUT, deadline)) return noAnswer();
  }
  // The credentials byte, then the authentication every bus offers a local peer.
  std::string hello = std::string(1, '\0') + "AUTH EXTERNAL ";
  // The user id's decimal digits, each written as the two hex digits of its character.
  for (char digit : std::to_string(::getuid())) hello += "3" + std::string(1, digit);
  hello += "\r\n";
  if (::send(bus.get(), hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) return {};
  std::string answer;
  while (answer.find("\r\n") == std::string::npos && answer.size() < 512) {
    if (!waitFor(bus.get(), POLLIN, deadline)) return noAnswer();
    char buffer[256];
    ssize_t n = ::recv(bus.get(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  // "OK <guid>" accepts; "REJECTED ..." is an answer too, one libdbus copes with at once.
  if (answer.starts_with("OK ") || answer.starts_with("REJECTED")) return {};
  return std::unexpected(std::string(address) + ": not a bus's answer");
}

void keepAwayAnUnansweringSessionBus() {
  std::string address = system::environmentValue(system::kSessionBusVariable);
  std::string runtime = system::environmentValue(system::kRuntimeFolderVariable);
  // Without an address, the bus library looks in the runtime folder.
  if (address.empty() && !runtime.empty()) address = "unix:path=" + runtime + "/bus";
  if (address.empty()) return;
  auto probed = probeSessionBus(address, kAnswerLimit);
  if (probed) return;
  SM_REPORT_PROBLEM("Session bus not usable:", probed.error());
  // A socket under a plain file cannot exist: connecting fails at once.
  // NOLINTNEXTLINE(concurrency-mt-unsafe): runs before Qt, so before any thread but this one
  ::setenv(system::kSessionBusVariable, "unix:path=/dev/null/no-session-bus", 1);
}

}  // namespace sunmere::toolkit
