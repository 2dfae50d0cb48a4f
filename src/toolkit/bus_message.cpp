/*
 * Writes method calls as D-Bus wire bytes and turns received bytes back into checked replies. A
 * receiver asks busMessageLength how much of its buffer the next message takes, gives exactly
 * those bytes to decodeBusMessage, then hands the reply to an argument reader, which accepts one
 * signature only. Calls go out little-endian; a received message is read in the order its first
 * byte names.
 */
#include "toolkit/details/bus_message.h"

namespace sunmere::toolkit {
namespace {

constexpr size_t kFixedHeader = 16;
constexpr std::uint8_t kNoAutoStart = 0x2;

enum FieldCode : std::uint8_t {
  kPath = 1,
  kInterface = 2,
  kMember = 3,
  kReplySerial = 5,
  kDestination = 6,
  kSignature = 8,
};

void pad(std::string& out, size_t alignment) {
  while (out.size() % alignment) out += '\0';
}

// Least significant byte first, to match the 'l' that opens each call: 0x01020304 goes out as 04
// 03 02 01.
void appendWord(std::string& out, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((word >> shift) & 0xff);
}

// The length leaves out the closing zero. "ab" takes 4 + 2 + 1 = 7 bytes, so a string after it is
// padded to start at 8.
void appendString(std::string& out, std::string_view text) {
  pad(out, 4);
  appendWord(out, static_cast<std::uint32_t>(text.size()));
  out += text;
  out += '\0';
}

void appendField(std::string& out, FieldCode code, char type, std::string_view value) {
  pad(out, 8);
  out += static_cast<char>(code);
  out += '\1';
  out += type;
  out += '\0';
  if (type == 'g') {
    out += static_cast<char>(value.size());
    out += value;
    out += '\0';
  } else {
    appendString(out, value);
  }
}

// Reads the message's parts in its own byte order; every read is checked against its end.
class Reader {
 public:
  Reader(std::string_view data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}

  bool align(size_t alignment) {
    while (at_ % alignment) {
      if (at_ >= data_.size() || data_[at_] != '\0') return false;
      ++at_;
    }
    return true;
  }
  std::optional<std::uint8_t> byte() {
    if (at_ >= data_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(data_[at_++]);
  }
  std::optional<std::uint32_t> word() {
    if (!align(4) || data_.size() - at_ < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      auto part = static_cast<std::uint8_t>(data_[at_ + static_cast<size_t>(bigEndian_ ? i : 3 - i)]);
      value = (value << 8) | part;
    }
    at_ += 4;
    return value;
  }
  // A string, an object path or (short = true) a signature, each ending in a zero byte.
  std::optional<std::string> text(bool isShort) {
    std::optional<std::uint32_t> length;
    if (isShort) {
      if (auto b = byte()) length = *b;
    } else {
      length = word();
    }
    // More bytes must be left than the length says, since a zero has to follow the text: with 5
    // left, a length of 5 is refused.
    if (!length || data_.size() - at_ <= *length || data_[at_ + *length] != '\0') return std::nullopt;
    std::string value(data_.substr(at_, *length));
    at_ += *length + 1;
    return value;
  }
  size_t at() const { return at_; }

 private:
  std::string_view data_;
  bool bigEndian_;
  size_t at_ = 0;
};

std::optional<bool> byteOrderOf(std::string_view buffer) {
  if (buffer.empty()) return std::nullopt;
  if (buffer[0] == 'l') return false;
  if (buffer[0] == 'B') return true;
  return std::nullopt;
}

}  // namespace

std::string encodeBusCall(const BusCall& call, std::uint32_t serial) {
  // The fields will start at offset 16 and the body at a multiple of 8, so padding worked out in
  // these separate strings still holds in the joined message.
  std::string body;
  for (const auto& argument : call.arguments) appendString(body, argument);
  std::string fields;
  appendField(fields, kPath, 'o', call.path);
  appendField(fields, kInterface, 's', call.interface);
  appendField(fields, kMember, 's', call.member);
  appendField(fields, kDestination, 's', call.destination);
  if (!call.arguments.empty()) appendField(fields, kSignature, 'g', std::string(call.arguments.size(), 's'));
  std::string message{'l', static_cast<char>(BusReply::Type::Call), static_cast<char>(kNoAutoStart), '\1'};
  appendWord(message, static_cast<std::uint32_t>(body.size()));
  appendWord(message, serial);
  appendWord(message, static_cast<std::uint32_t>(fields.size()));
  message += fields;
  pad(message, 8);
  return message + body;
}

// Empty means too few bytes to tell yet, so the caller reads on; 0 means no usable message starts
// here, for its byte order or for a size over the cap.
std::optional<size_t> busMessageLength(std::string_view buffer, size_t cap) {
  if (buffer.size() < kFixedHeader) return std::nullopt;
  auto bigEndian = byteOrderOf(buffer);
  if (!bigEndian) return 0;
  // These 12 bytes are three aligned words, so no read below can fail and the lengths are used
  // unchecked.
  Reader reader(buffer.substr(4, 12), *bigEndian);
  auto bodyLength = reader.word();
  reader.word();
  auto fieldsLength = reader.word();
  size_t header = kFixedHeader + *fieldsLength;
  // 13 bytes of fields end at 29 and need 3 more to reach 32; the outer remainder adds nothing to
  // a header that already ends on a multiple of 8.
  header += (8 - header % 8) % 8;
  if (*bodyLength > cap || header > cap || header + *bodyLength > cap) return 0;
  return header + *bodyLength;
}

std::optional<BusReply> decodeBusMessage(std::string_view message) {
  auto bigEndian = byteOrderOf(message);
  auto length = busMessageLength(message, message.size());
  if (!bigEndian || !length || *length != message.size()) return std::nullopt;
  BusReply reply;
  reply.bigEndian = *bigEndian;
  auto type = static_cast<std::uint8_t>(message[1]);
  if (type < 1 || type > 4) return std::nullopt;
  reply.type = static_cast<BusReply::Type>(type);
  Reader reader(message, *bigEndian);
  // Steps over the first four bytes; reading from the message's very start keeps align(8) right
  // for the fields.
  reader.word();
  auto bodyLength = reader.word();
  reader.word();
  auto fieldsLength = reader.word();
  size_t fieldsEnd = kFixedHeader + *fieldsLength;
  while (reader.at() < fieldsEnd) {
    if (!reader.align(8)) return std::nullopt;
    auto code = reader.byte();
    auto signature = reader.text(true);
    if (!code || !signature || signature->size() != 1) return std::nullopt;
    switch ((*signature)[0]) {
      case 'u': {
        auto value = reader.word();
        if (!value) return std::nullopt;
        if (*code == kReplySerial) reply.replySerial = *value;
        break;
      }
      case 's':
      case 'o':
      case 'g': {
        auto value = reader.text((*signature)[0] == 'g');
        if (!value) return std::nullopt;
        if (*code == kSignature) reply.signature = *value;
        break;
      }
      // The length of any other type is not known here, so the field after it could not be found.
      default: return std::nullopt;
    }
    if (reader.at() > fieldsEnd) return std::nullopt;
  }
  // Counted from the end, which skips the header's padding; the exact length check above keeps the
  // subtraction from wrapping.
  reply.body = message.substr(message.size() - *bodyLength);
  return reply;
}

std::optional<std::string> stringArgument(const BusReply& reply) {
  if (reply.signature != "s") return std::nullopt;
  Reader reader(reply.body, reply.bigEndian);
  auto value = reader.text(false);
  if (!value || reader.at() != reply.body.size()) return std::nullopt;
  return value;
}

std::optional<bool> variantBooleanArgument(const BusReply& reply) {
  if (reply.signature != "v") return std::nullopt;
  Reader reader(reply.body, reply.bigEndian);
  auto inner = reader.text(true);
  if (!inner || *inner != "b") return std::nullopt;
  auto value = reader.word();
  // An accepted body has 8 bytes: 1, 'b' and 0 for the inner signature, one of padding, then a
  // word that is 0 or 1.
  if (!value || *value > 1 || reader.at() != reply.body.size()) return std::nullopt;
  return *value == 1;
}

}  // namespace sunmere::toolkit
