#include "toolkit/details/session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace sunmere::toolkit {
namespace {

using namespace std::chrono_literals;

// A listening socket that answers its one connection with a fixed text (an empty one: never).
class FakeBus {
 public:
  FakeBus(const std::string& path, std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    server_ = std::thread([this] {
      int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      char request[256];
      if (::recv(peer, request, sizeof request, 0) > 0 && !answer_.empty())
        (void)!::send(peer, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      // Held open without a word more until the test ends.
      char ignored;
      (void)!::recv(peer, &ignored, 1, 0);
      ::close(peer);
    });
  }
  ~FakeBus() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    server_.join();  // the probe has closed its end, so the peer's read has ended
  }
  FakeBus(const FakeBus&) = delete;
  FakeBus& operator=(const FakeBus&) = delete;

 private:
  std::string answer_;
  int listener_ = -1;
  std::thread server_;
};

TEST(SessionBus, ABusThatDoesNotAnswerOrAnswersGarbageIsFound) {
  struct Case {
    std::string name;
    std::string answer;  // empty: never answers
    bool usable;
  };
  std::vector<Case> cases = {
      {"never answers", "", false},
      {"answers garbage", "HTTP/1.1 400 Bad Request\r\n\r\n", false},
      {"accepts", "OK 0123456789abcdef0123456789abcdef\r\n", true},
      {"rejects the mechanism", "REJECTED EXTERNAL\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FakeBus bus(dir / "bus", c.answer);
    std::string address = "unix:path=" + dir / "bus";
    auto probed = probeSessionBus(address, 300ms);
    EXPECT_EQ(probed.has_value(), c.usable);
    if (!c.usable && !probed) {
      EXPECT_EQ(probed.error(), address + (c.answer.empty() ? ": no answer within 300 ms" : ": not a bus's answer"));
    }
  }
  TempDir dir;
  EXPECT_TRUE(probeSessionBus("unix:path=" + dir / "nothing-here", 300ms)) << "fails at once anyway";
  EXPECT_TRUE(probeSessionBus("tcp:host=localhost,port=1", 300ms)) << "not a kind probed";
}

TEST(SessionBus, ARealBusAnswers) {
  TempDir dir;
  FILE* daemon = ::popen(
      ("dbus-daemon --session --nofork --print-address --address=unix:path=" + dir / "bus" + " 2>/dev/null & echo $!")
          .c_str(),
      "r");
  ASSERT_NE(daemon, nullptr);
  char line[512] = "";
  pid_t pid = 0;
  std::string address;
  // The daemon's id first (from the shell), then the address once it listens.
  if (std::fgets(line, sizeof line, daemon)) pid = std::stoi(line);
  if (std::fgets(line, sizeof line, daemon)) address = std::string(line).substr(0, std::string(line).find('\n'));
  ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
  auto probed = probeSessionBus(address, 2000ms);
  EXPECT_TRUE(probed.has_value()) << probed.error();
  ::kill(pid, SIGTERM);
  ::pclose(daemon);
}

}  // namespace
}  // namespace sunmere::toolkit
