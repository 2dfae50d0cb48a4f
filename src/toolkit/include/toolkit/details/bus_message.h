// The few bus messages the start-up probe sends and reads, in the bus's wire format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sunmere::toolkit {

struct BusCall {
  std::string destination;
  std::string path;
  std::string interface;
  std::string member;
  std::vector<std::string> arguments;  // each a string
};

struct BusReply {
  enum class Type : std::uint8_t { Call = 1, Return = 2, Error = 3, Signal = 4 };
  Type type = Type::Signal;
  std::optional<std::uint32_t> replySerial;
  std::string signature;
  std::string body;
  bool bigEndian = false;
};

// A method call, little-endian, that never starts a service that is not running.
std::string encodeBusCall(const BusCall& call, std::uint32_t serial);

// How many bytes the message at the buffer's start takes once whole; nullopt until its fixed
// header is in. Messages longer than the cap count as broken: 0.
std::optional<size_t> busMessageLength(std::string_view buffer, size_t cap);

// The whole message at the buffer's start; nullopt when it breaks the format.
std::optional<BusReply> decodeBusMessage(std::string_view message);

// The reply's one argument: a string ("s"), or a boolean in a variant ("v" holding "b").
std::optional<std::string> stringArgument(const BusReply& reply);
std::optional<bool> variantBooleanArgument(const BusReply& reply);

}  // namespace sunmere::toolkit
