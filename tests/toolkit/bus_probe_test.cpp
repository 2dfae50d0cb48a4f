/*
 * Checks three layers: reading a bus address into entries, packing and unpacking one bus message,
 * and opening a probe against live sockets. The peers are a thread that plays fixed answers, a
 * listener whose queue stays full, and a dbus-daemon started for the test. Opening has three
 * results that the tests keep apart: an error that names the entry, a probe that is not usable,
 * and a usable probe that can make calls. Silence and garbage give the error, while a refusal, a
 * hang-up or an absent bus gives the unusable probe.
 */
#include "toolkit/details/bus_probe.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace sunmere::toolkit {
namespace {

using namespace std::chrono_literals;

// Carries the span as well as the moment it ends, because the failure texts quote it: a budget of
// 300ms shows up as "within 300 ms".
ProbeDeadline deadlineIn(std::chrono::milliseconds budget) {
  return {std::chrono::steady_clock::now() + budget, budget};
}

// Hands back a listening descriptor that the caller has to close. The zeroed address and the copy
// limit of one byte less than the field keep the path terminated. The backlog is a parameter
// because one test needs a queue that fills at once.
int unixListener(const std::string& path, int backlog) {
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(listener, backlog), 0);
  return listener;
}

// A loopback listener on a port of its own; its port through port().
int tcpListener(in_port_t* port) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays zero from the initialiser, so the kernel picks a free one at bind, and tests
  // can run side by side without agreeing on a number.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(listener, 4), 0);
  // Asks the socket for the port the kernel chose. It comes back in network byte order, hence the
  // ntohs below.
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(address.sin_port);
  return listener;
}

// Accepts one connection and answers each thing the peer sends with the next of its answers;
// once they are used up it holds the connection without a word more (or, hangUp, closes it).
class ScriptedBus {
 public:
  // Takes over the listener, which the destructor closes. The thread starts in the body, once the
  // members it reads through this are set.
  ScriptedBus(int listener, std::vector<std::string> answers, bool hangUp = false)
      : listener_(listener), answers_(std::move(answers)), hangUp_(hangUp) {
    server_ = std::thread([this] {
      int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      char request[4096];
      for (const auto& answer : answers_) {
        // Whatever one recv returns counts as one request, however many messages it holds. A peer
        // that has closed ends the script early.
        if (::recv(peer, request, sizeof request, 0) <= 0) break;
        (void)!::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
      // Reads on without a word until the probe has gone.
      while (!hangUp_ && ::recv(peer, request, sizeof request, 0) > 0) {
      }
      ::close(peer);
    });
  }
  // Shutting the listener down wakes a thread still waiting in accept, so the join ends even if no
  // probe came. Once connected and holding the line, the thread ends when the other side closes,
  // so a probe with an open connection has to go before this object.
  ~ScriptedBus() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    server_.join();
  }
  ScriptedBus(const ScriptedBus&) = delete;
  ScriptedBus& operator=(const ScriptedBus&) = delete;

 private:
  int listener_;
  std::vector<std::string> answers_;
  bool hangUp_;
  std::thread server_;
};

// A bus daemon of the test's own on a socket in its folder; stopped at the end.
class RealBus {
 public:
  // The shell starts the daemon in the background and prints its process id into the same pipe
  // that the daemon inherits as its output. The exec makes that id the daemon's own and not that
  // of a shell around it. If the daemon cannot start, the second read meets the end of the pipe
  // and the address stays empty.
  explicit RealBus(const std::string& path) {
    FILE* out = ::popen(
        ("exec dbus-daemon --session --nofork --print-address --address=unix:path=" + path + " 2>/dev/null & echo $!")
            .c_str(),
        "r");
    EXPECT_NE(out, nullptr);
    if (!out) return;
    daemon_ = out;
    char line[512] = "";
    // The daemon's id first (from the shell), then the address once it listens.
    if (std::fgets(line, sizeof line, out)) pid_ = std::stoi(line);
    if (std::fgets(line, sizeof line, out)) address_ = std::string(line).substr(0, std::string(line).find('\n'));
  }
  ~RealBus() {
    // The guard matters: kill with process id 0 would signal the whole process group of the test.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    if (daemon_) ::pclose(daemon_);
  }
  RealBus(const RealBus&) = delete;
  RealBus& operator=(const RealBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  FILE* daemon_ = nullptr;
  pid_t pid_ = 0;
  std::string address_;
};

TEST(BusAddress, EntriesAreReadAsTheBusLibraryReadsThem) {
  using Kind = BusEntry::Kind;
  struct Case {
    std::string address;
    std::vector<Kind> kinds;
    std::string firstSocket;
  };
  // Rows cover escapes (%20 is a space, %2c a comma), an abstract name with its leading zero byte,
  // and runtime=yes, which takes the folder passed as second argument and adds /bus. The 200
  // characters do not fit a UNIX socket address, and empty entries between semicolons yield
  // nothing.
  std::vector<Case> cases = {
      {"unix:path=/run/user/1000/bus", {Kind::UnixSocket}, "/run/user/1000/bus"},
      {"unix:path=/tmp/a%20b%2cc", {Kind::UnixSocket}, "/tmp/a b,c"},
      {"unix:abstract=/tmp/dbus-x,guid=0123", {Kind::UnixSocket}, std::string(1, '\0') + "/tmp/dbus-x"},
      {"unix:runtime=yes", {Kind::UnixSocket}, "/run/user/7/bus"},
      {"unix:path=/nonexistent;unix:path=/silent", {Kind::UnixSocket, Kind::UnixSocket}, "/nonexistent"},
      {"tcp:host=127.0.0.1,port=4000;unixexec:path=/bin/true", {Kind::Tcp, Kind::Unchecked}, ""},
      {"unix:tmpdir=/tmp;autolaunch:", {Kind::Invalid, Kind::Unchecked}, ""},
      {"unix:path=/a,abstract=b;unix:path=/broken%zz;tcp:host=x;nonsense",
       {Kind::Invalid, Kind::Invalid, Kind::Invalid, Kind::Invalid},
       ""},
      {"unix:path=/" + std::string(200, 'x'), {Kind::Invalid}, ""},
      {";;", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto entries = parseBusAddress(c.address, "/run/user/7");
    std::vector<Kind> kinds;
    kinds.reserve(entries.size());
    for (const auto& entry : entries) kinds.push_back(entry.kind);
    EXPECT_EQ(kinds, c.kinds);
    // A row states the socket name of its first entry alone, so the others are compared by kind.
    if (!entries.empty() && entries[0].kind == Kind::UnixSocket) {
      EXPECT_EQ(entries[0].socketName, c.firstSocket);
    }
  }
  // Without a host the entry falls back to localhost, and its text stays as written, since the
  // failure messages quote it.
  auto tcp = parseBusAddress("tcp:port=4000,family=ipv6", "").at(0);
  EXPECT_EQ(tcp.host, "localhost");
  EXPECT_EQ(tcp.family, "ipv6");
  EXPECT_EQ(tcp.text, "tcp:port=4000,family=ipv6");
}

TEST(BusMessage, ACallReadsBackAndBrokenMessagesAreRefused) {
  BusCall call{"org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get", {"org.a11y.Status", "x"}};
  std::string bytes = encodeBusCall(call, 7);
  // The length function has three answers: the whole length, nothing while too few bytes are in,
  // and 0 for a message to refuse. The checks below go through the last two.
  ASSERT_EQ(busMessageLength(bytes, 4096), bytes.size());
  auto decoded = decodeBusMessage(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->type, BusReply::Type::Call);
  EXPECT_EQ(decoded->signature, "ss");
  EXPECT_FALSE(decoded->replySerial);
  EXPECT_FALSE(stringArgument(*decoded)) << "two arguments are not one";

  EXPECT_EQ(busMessageLength(bytes.substr(0, 15), 4096), std::nullopt) << "the fixed header is not in yet";
  EXPECT_EQ(busMessageLength(bytes, 64), 0u) << "longer than the cap";
  EXPECT_EQ(busMessageLength("X" + bytes.substr(1), 4096), 0u) << "no byte order";
  EXPECT_FALSE(decodeBusMessage(bytes.substr(0, bytes.size() - 1)));
  // The fixed header takes 16 bytes, so byte 16 is the first field's code and byte 17 the length
  // of its signature. An 'x' there claims 120 characters where one is expected.
  std::string badField = bytes;
  badField[17] = 'x';  // the first field's signature length
  EXPECT_FALSE(decodeBusMessage(badField));
}

TEST(BusProbe, ABusThatAnswersHalfWayOrNotAtAllFails) {
  const std::string auth = "OK 0123456789abcdef0123456789abcdef\r\n";
  struct Case {
    std::string name;
    std::vector<std::string> answers;
    std::string failure;  // after the address; empty: passes, unusable
    bool hangUp = false;
  };
  // Each row lets the talk get one step further before it stops: authentication, then
  // NEGOTIATE_UNIX_FD, then Hello. The expected text names the step left unanswered.
  std::vector<Case> cases = {
      {"never answers", {}, ": no answer to its authentication within 300 ms"},
      {"answers garbage", {"HTTP/1.1 400 Bad Request\r\n\r\n"}, ": not a bus's answer"},
      {"accepts, then nothing", {auth}, ": no answer to NEGOTIATE_UNIX_FD within 300 ms"},
      {"agrees to pass descriptors, then nothing", {auth, "AGREE_UNIX_FD\r\n"}, ": no answer to Hello within 300 ms"},
      {"answers Hello with garbage", {auth, "AGREE_UNIX_FD\r\n", "X" + std::string(40, 'y')}, ": not a bus's answer"},
      {"refuses the mechanism", {"REJECTED EXTERNAL\r\n"}, ""},
      {"hangs up at once", {}, "", true},
      {"hangs up after accepting", {auth}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of these declarations counts: the probe is destroyed first and closes its
    // connection, which lets the bus thread end, and the folder goes last.
    TempDir dir;
    ScriptedBus bus(unixListener(dir / "bus", 4), c.answers, c.hangUp);
    std::string address = "unix:path=" + dir / "bus";
    auto probed = BusProbe::open(address, "", deadlineIn(300ms));
    if (c.failure.empty()) {
      ASSERT_TRUE(probed) << probed.error();
      EXPECT_FALSE(probed->usable());
    } else {
      ASSERT_FALSE(probed);
      EXPECT_EQ(probed.error(), address + c.failure);
    }
  }
}

// An absent socket is passed over and the next entry is tried, so the error names the entry that
// stopped the probe and not the first of the list.
TEST(BusProbe, EveryEntryAndKindIsMetInOrder) {
  TempDir dir;
  ScriptedBus silent(unixListener(dir / "silent", 4), {});
  std::string second = "unix:path=" + dir / "silent";
  auto probed = BusProbe::open("unix:path=" + dir / "absent;" + second, "", deadlineIn(300ms));
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error(), second + ": no answer to its authentication within 300 ms");

  probed = BusProbe::open("unix:path=" + dir / "absent;unixexec:path=/bin/true", "", deadlineIn(300ms));
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error(), "unixexec:path=/bin/true: a kind of bus address that cannot be checked");

  in_port_t port = 0;
  ScriptedBus tcp(tcpListener(&port), {});
  std::string tcpAddress = "tcp:host=127.0.0.1,port=" + std::to_string(port);
  probed = BusProbe::open(tcpAddress, "", deadlineIn(300ms));
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error(), tcpAddress + ": no answer to its authentication within 300 ms");

  // Nothing that answers: the bus library fails at once as well.
  int closed = tcpListener(&port);
  ::close(closed);
  // The port was free a moment ago and its listener is closed, so connecting is refused at once
  // instead of running into the deadline.
  probed = BusProbe::open("tcp:host=127.0.0.1,port=" + std::to_string(port) + ";unix:path=" + dir / "absent", "",
                          deadlineIn(300ms));
  ASSERT_TRUE(probed) << probed.error();
  EXPECT_FALSE(probed->usable());
}

TEST(BusProbe, ABusWhoseQueueStaysFullDoesNotAnswer) {
  TempDir dir;
  int listener = unixListener(dir / "full", 0);  // never accepts
  std::vector<int> waiting;
  // Fills the queue with connections that do not block. The first one turned away shows that the
  // queue is full and ends the loop, well before eight with a backlog of 0.
  for (int i = 0; i < 8; ++i) {
    int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (dir / "full").copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(peer);
      break;
    }
    waiting.push_back(peer);
  }
  std::string address = "unix:path=" + dir / "full";
  auto probed = BusProbe::open(address, "", deadlineIn(300ms));
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error(), address + ": no answer to the connection within 300 ms");
  for (int peer : waiting) ::close(peer);
  ::close(listener);
}

TEST(BusProbe, ARealBusIsGreetedAndAnswersCalls) {
  TempDir dir;
  RealBus daemon(dir / "bus");
  ASSERT_FALSE(daemon.address().empty()) << "dbus-daemon did not start";
  // A generous budget: only a daemon that never answers uses it up.
  auto probed = BusProbe::open("unix:path=" + dir / "absent;" + daemon.address(), "", deadlineIn(30s));
  ASSERT_TRUE(probed) << probed.error();
  ASSERT_TRUE(probed->usable());
  auto id = probed->call({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", {}});
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(id->type, BusReply::Type::Return);
  // A bus id is 32 hexadecimal digits. A reply without a single string argument would give an
  // empty text here and fail on the size.
  EXPECT_EQ(stringArgument(*id).value_or("").size(), 32u);
  // No one owns the name, and the call never starts a service: an error at once.
  auto absent = probed->call({"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", {}});
  // An error reply is still a reply: the call returns a value whose type is Error.
  ASSERT_TRUE(absent) << absent.error();
  EXPECT_EQ(absent->type, BusReply::Type::Error);
}

}  // namespace
}  // namespace sunmere::toolkit
