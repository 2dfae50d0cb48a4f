/*
 * Splits a bus address list at its semicolons and turns each non-empty entry into a BusEntry, in
 * the order given. The pairs of an entry are gathered first and then judged by its transport. An
 * entry that breaks a rule is still returned, with its text and the kind a new BusEntry starts
 * with.
 */
#include "toolkit/details/bus_address.h"

#include <sys/un.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace sunmere::toolkit {
namespace {

// Undoes the "%XX" escapes of a value; nullopt for a broken escape, which the bus library refuses.
std::optional<std::string> unescaped(std::string_view value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      text += value[i];
      continue;
    }
    unsigned byte = 0;
    // Two characters must follow the percent sign: "%2" at the end is refused, "%20" gives a
    // space.
    if (i + 2 >= value.size()) return std::nullopt;
    const char* end = value.data() + i + 3;
    if (std::from_chars(value.data() + i + 1, end, byte, 16).ptr != end) return std::nullopt;
    text += static_cast<char>(byte);
    i += 2;
  }
  return text;
}

BusEntry parseEntry(std::string_view entry, std::string_view runtimeFolder) {
  BusEntry parsed;
  parsed.text = entry;
  auto colon = entry.find(':');
  if (colon == std::string_view::npos) return parsed;
  std::string_view transport = entry.substr(0, colon);
  std::string_view pairs = entry.substr(colon + 1);
  std::string path;
  std::string abstract;
  std::string runtime;
  while (!pairs.empty()) {
    std::string_view pair = pairs.substr(0, pairs.find(','));
    // The extra 1 drops the comma; the last pair has none, hence the min.
    pairs.remove_prefix(std::min(pairs.size(), pair.size() + 1));
    auto equals = pair.find('=');
    if (equals == std::string_view::npos) return parsed;
    // Unescaped only after the split, so an escaped comma ("%2c") stays inside its value.
    auto value = unescaped(pair.substr(equals + 1));
    if (!value) return parsed;
    std::string_view key = pair.substr(0, equals);
    if (key == "path") path = *value;
    else if (key == "abstract") abstract = *value;
    else if (key == "runtime") runtime = *value;
    else if (key == "host") parsed.host = *value;
    else if (key == "port") parsed.port = *value;
    else if (key == "family") parsed.family = *value;
  }
  if (transport == "unix") {
    // Exactly one way of naming the socket; "tmpdir" and "dir" only name places to listen in.
    int ways = !path.empty() + !abstract.empty() + !runtime.empty();
    // An empty value counts as not given, so "unix:path=" has no way at all and is refused.
    if (ways != 1) return parsed;
    if (runtime == "yes") {
      if (runtimeFolder.empty()) return parsed;
      parsed.socketName = std::string(runtimeFolder) + "/bus";
    } else if (!runtime.empty()) {
      return parsed;
    } else {
      // A leading zero byte marks a name in Linux's abstract namespace, which has no file.
      parsed.socketName = path.empty() ? std::string(1, '\0') + abstract : path;
    }
    // A name that fills sun_path exactly is refused too, which leaves room for a closing zero
    // byte.
    if (parsed.socketName.size() >= sizeof(sockaddr_un::sun_path)) return parsed;
    parsed.kind = BusEntry::Kind::UnixSocket;
  } else if (transport == "tcp") {
    if (parsed.host.empty()) parsed.host = "localhost";
    if (parsed.port.empty() || parsed.port == "0") return parsed;
    if (!parsed.family.empty() && parsed.family != "ipv4" && parsed.family != "ipv6") return parsed;
    parsed.kind = BusEntry::Kind::Tcp;
  } else {
    parsed.kind = BusEntry::Kind::Unchecked;
  }
  return parsed;
}

}  // namespace

std::vector<BusEntry> parseBusAddress(std::string_view address, std::string_view runtimeFolder) {
  std::vector<BusEntry> entries;
  while (!address.empty()) {
    std::string_view entry = address.substr(0, address.find(';'));
    address.remove_prefix(std::min(address.size(), entry.size() + 1));
    if (!entry.empty()) entries.push_back(parseEntry(entry, runtimeFolder));
  }
  return entries;
}

}  // namespace sunmere::toolkit
