// A connection to a bus made only to see that it answers, the way the bus library that Qt loads
// would meet it: each entry of the address in order, the authentication, BEGIN and Hello. Every
// step waits only until one deadline, so a bus that answers half-way cannot hold the start.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "system/file_descriptor.h"
#include "toolkit/details/bus_address.h"
#include "toolkit/details/bus_message.h"

namespace sunmere::toolkit {

struct ProbeDeadline {
  std::chrono::steady_clock::time_point end;
  std::chrono::milliseconds budget;  // the whole wait allowed, for reports
};

class BusProbe {
 public:
  // Fails, with a text that names the entry and the step, when the bus does not answer in time,
  // answers what no bus says, or is of a kind that cannot be checked. A bus that cannot be
  // reached, or that refuses this process, passes unusable: the bus library fails at once too.
  static std::expected<BusProbe, std::string> open(std::string_view address, std::string_view runtimeFolder,
                                                   const ProbeDeadline& deadline);

  // Connected and greeted: calls can be made.
  bool usable() const { return static_cast<bool>(socket_); }

  // The reply (a return or an error) to one call on a usable bus; a hang-up is an error reply.
  std::expected<BusReply, std::string> call(const BusCall& call);

 private:
  explicit BusProbe(const ProbeDeadline& deadline) : deadline_(deadline) {}

  std::expected<void, std::string> connectTo(const BusEntry& entry);
  std::expected<void, std::string> greet(const BusEntry& entry);
  std::expected<void, std::string> authenticateAndSayHello(const BusEntry& entry);
  std::expected<void, std::string> send(std::string_view bytes, std::string_view step);
  std::expected<std::string, std::string> receiveLine(std::string_view step);
  std::expected<BusReply, std::string> receiveReply(std::uint32_t serial, std::string_view step);
  bool receiveMore();
  std::string noAnswerTo(std::string_view step) const;

  ProbeDeadline deadline_;
  system::FileDescriptor socket_;
  std::string entryText_;
  std::string received_;
  std::uint32_t serial_ = 0;
  bool refused_ = false;
  bool closed_ = false;
};

}  // namespace sunmere::toolkit
