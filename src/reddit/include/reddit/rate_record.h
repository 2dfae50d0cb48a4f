// The request budget the service announced with its last response.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace sunmere::reddit {

struct RateRecord {
  int64_t remaining = 0;
  int64_t used = 0;
  std::optional<std::time_t> reset;  // absolute, whole seconds

  // Nothing may be sent until the reset time has passed.
  bool refuses(std::time_t now) const { return reset && remaining == 0 && *reset > now; }
};

// From the response headers "x-ratelimit-remaining", "-used" and "-reset".
RateRecord readRateHeaders(const std::optional<std::string>& remaining, const std::optional<std::string>& used,
                           const std::optional<std::string>& reset, std::time_t now);

// "2024-01-02 15:04:05 +0100 CET" in the local zone; nothing for a time outside the years
// 0000 to 9999 or one the zone cannot convert.
std::optional<std::string> formatLocalTime(std::time_t time);
// 1h2m3s, 5m0s, 59s, 0s.
std::string formatDuration(int64_t seconds);
// "[rate limit will reset in 5m0s]" or "[rate limit was reset 3s ago]".
std::string resetNote(const RateRecord& record, std::time_t now);

}  // namespace sunmere::reddit
