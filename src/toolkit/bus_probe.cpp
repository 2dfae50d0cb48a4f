#include "toolkit/details/bus_probe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <memory>
#include <vector>

namespace sunmere::toolkit {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kLineCap = 512;
constexpr size_t kMessageCap = size_t{64} * 1024;
// Messages the bus may send before a reply (the name it gave, say) that are let by.
constexpr int kMessagesBeforeReply = 32;

long millisecondsLeft(Clock::time_point end) {
  return std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
}

// The hints and names of a lookup, kept alive as long as the resolver's own thread may use them.
struct PendingLookup {
  std::string host;
  std::string port;
  addrinfo hints{};
  gaicb request{};
};

using Addresses = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

// The entry's addresses: a number at once, a name through the resolver until the deadline.
std::expected<Addresses, std::string> lookUp(const BusEntry& entry, Clock::time_point end) {
  auto lookup = std::make_unique<PendingLookup>();
  lookup->host = entry.host;
  lookup->port = entry.port;
  lookup->hints.ai_family = entry.family == "ipv4" ? AF_INET : entry.family == "ipv6" ? AF_INET6 : AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICHOST;
  addrinfo* found = nullptr;
  int status = ::getaddrinfo(lookup->host.c_str(), lookup->port.c_str(), &lookup->hints, &found);
  if (status == 0) return Addresses(found, &::freeaddrinfo);
  if (status != EAI_NONAME) return Addresses(nullptr, &::freeaddrinfo);
  lookup->hints.ai_flags = AI_ADDRCONFIG;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->port.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* requests[] = {&lookup->request};
  if (::getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) return Addresses(nullptr, &::freeaddrinfo);
  for (;;) {
    status = ::gai_error(&lookup->request);
    if (status != EAI_INPROGRESS) break;
    long left = millisecondsLeft(end);
    if (left <= 0) {
      // A lookup that cannot be called back still writes into its request when it ends.
      if (::gai_cancel(&lookup->request) != EAI_CANCELED) (void)lookup.release();
      return std::unexpected(entry.text + ": no answer to the lookup of " + entry.host);
    }
    timespec wait{left / 1000, (left % 1000) * 1000000};
    ::gai_suspend(requests, 1, &wait);
  }
  return Addresses(status == 0 ? lookup->request.ar_result : nullptr, &::freeaddrinfo);
}

}  // namespace

std::expected<BusProbe, std::string> BusProbe::open(std::string_view address, std::string_view runtimeFolder,
                                                    const ProbeDeadline& deadline) {
  BusProbe probe(deadline);
  for (const auto& entry : parseBusAddress(address, runtimeFolder)) {
    if (entry.kind == BusEntry::Kind::Invalid) continue;
    if (entry.kind == BusEntry::Kind::Unchecked)
      return std::unexpected(entry.text + ": a kind of bus address that cannot be checked");
    probe.entryText_ = entry.text;
    if (auto connected = probe.connectTo(entry); !connected) return std::unexpected(connected.error());
    if (!probe.socket_) continue;  // the bus library goes on to the next entry too
    if (auto greeted = probe.greet(entry); !greeted) return std::unexpected(greeted.error());
    if (probe.refused_) probe.socket_.reset();
    return probe;
  }
  return probe;
}

std::expected<void, std::string> BusProbe::connectTo(const BusEntry& entry) {
  if (entry.kind == BusEntry::Kind::UnixSocket) {
    system::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) return {};
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    entry.socketName.copy(name.sun_path, entry.socketName.size());
    bool abstract = entry.socketName.front() == '\0';
    auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + entry.socketName.size() + (abstract ? 0 : 1));
    // A listener that never accepts and whose queue is full refuses with EAGAIN until a place
    // frees; the bus library, connecting without that flag, would wait for the place.
    for (;;) {
      if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&name), length) == 0) break;
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return {};
      long left = millisecondsLeft(deadline_.end);
      if (left <= 0) return std::unexpected(noAnswerTo("the connection"));
      ::poll(nullptr, 0, static_cast<int>(std::min(left, 10L)));
    }
    socket_ = std::move(socket);
    return {};
  }
  auto addresses = lookUp(entry, deadline_.end);
  if (!addresses) return std::unexpected(addresses.error());
  for (const addrinfo* at = addresses->get(); at; at = at->ai_next) {
    system::FileDescriptor socket(::socket(at->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) continue;
    if (::connect(socket.get(), at->ai_addr, at->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) continue;
      if (!system::waitUntilReady(socket.get(), POLLOUT, deadline_.end))
        return std::unexpected(noAnswerTo("the connection"));
      int failure = 0;
      socklen_t size = sizeof failure;
      if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) continue;
    }
    socket_ = std::move(socket);
    return {};
  }
  return {};
}

std::expected<void, std::string> BusProbe::greet(const BusEntry& entry) {
  auto greeted = authenticateAndSayHello(entry);
  // A bus that hangs up fails the bus library at once as well.
  if (!greeted && closed_) refused_ = true;
  return closed_ ? std::expected<void, std::string>() : greeted;
}

std::expected<void, std::string> BusProbe::authenticateAndSayHello(const BusEntry& entry) {
  // The credentials byte, then the authentication every bus offers a local peer: the user id's
  // decimal digits, each written as the two hex digits of its character.
  std::string authentication = std::string(1, '\0') + "AUTH EXTERNAL ";
  for (char digit : std::to_string(::getuid())) authentication += "3" + std::string(1, digit);
  if (auto sent = send(authentication + "\r\n", "its authentication"); !sent) return sent;
  auto answer = receiveLine("its authentication");
  if (!answer) return std::unexpected(answer.error());
  // A refusal the bus library meets at once, trying what mechanisms are left (and failing
  // without a wait on a bus that offers none it has).
  if (answer->starts_with("REJECTED")) {
    refused_ = true;
    return {};
  }
  if (!answer->starts_with("OK ")) return std::unexpected(entryText_ + ": not a bus's answer");
  if (entry.kind == BusEntry::Kind::UnixSocket) {
    // Asked for by the bus library on every local socket, answered either way by a bus.
    if (auto sent = send("NEGOTIATE_UNIX_FD\r\n", "NEGOTIATE_UNIX_FD"); !sent) return sent;
    auto agreed = receiveLine("NEGOTIATE_UNIX_FD");
    if (!agreed) return std::unexpected(agreed.error());
    if (*agreed != "AGREE_UNIX_FD" && !agreed->starts_with("ERROR"))
      return std::unexpected(entryText_ + ": not a bus's answer");
  }
  BusCall hello{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", {}};
  if (auto sent = send("BEGIN\r\n" + encodeBusCall(hello, ++serial_), "Hello"); !sent) return sent;
  auto reply = receiveReply(serial_, "Hello");
  if (!reply) return std::unexpected(reply.error());
  refused_ = reply->type == BusReply::Type::Error;
  return {};
}

std::expected<BusReply, std::string> BusProbe::call(const BusCall& call) {
  auto sent = send(encodeBusCall(call, ++serial_), call.member);
  auto reply = sent ? receiveReply(serial_, call.member) : std::unexpected(sent.error());
  // The bus library turns a hang-up into an error reply at once.
  if (!reply && closed_) {
    BusReply hangUp;
    hangUp.type = BusReply::Type::Error;
    return hangUp;
  }
  return reply;
}

std::expected<void, std::string> BusProbe::send(std::string_view bytes, std::string_view step) {
  while (!bytes.empty()) {
    ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && system::waitUntilReady(socket_.get(), POLLOUT, deadline_.end)) continue;
    if (n < 0 && errno == EAGAIN) return std::unexpected(noAnswerTo(step));
    closed_ = true;
    return std::unexpected(entryText_ + ": closed before " + std::string(step));
  }
  return {};
}

bool BusProbe::receiveMore() {
  for (;;) {
    if (!system::waitUntilReady(socket_.get(), POLLIN, deadline_.end)) return false;
    char buffer[4096];
    ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    received_.append(buffer, static_cast<size_t>(n));
    return true;
  }
}

std::expected<std::string, std::string> BusProbe::receiveLine(std::string_view step) {
  for (;;) {
    auto end = received_.find("\r\n");
    if (end != std::string::npos) {
      std::string line = received_.substr(0, end);
      received_.erase(0, end + 2);
      return line;
    }
    if (received_.size() > kLineCap) return std::unexpected(entryText_ + ": not a bus's answer");
    if (!receiveMore()) return std::unexpected(noAnswerTo(step));
  }
}

std::expected<BusReply, std::string> BusProbe::receiveReply(std::uint32_t serial, std::string_view step) {
  for (int messages = 0; messages < kMessagesBeforeReply;) {
    auto length = busMessageLength(received_, kMessageCap);
    if (length && *length == 0) break;
    if (!length || received_.size() < *length) {
      if (!receiveMore()) return std::unexpected(noAnswerTo(step));
      continue;
    }
    auto message = decodeBusMessage(std::string_view(received_).substr(0, *length));
    received_.erase(0, *length);
    if (!message) break;
    ++messages;
    bool answers = message->type == BusReply::Type::Return || message->type == BusReply::Type::Error;
    if (answers && message->replySerial == serial) return *message;
  }
  return std::unexpected(entryText_ + ": not a bus's answer");
}

std::string BusProbe::noAnswerTo(std::string_view step) const {
  return entryText_ + ": no answer to " + std::string(step) + " within " + std::to_string(deadline_.budget.count()) +
         " ms";
}

}  // namespace sunmere::toolkit
