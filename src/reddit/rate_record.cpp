/*
 * Turns the rate-limit headers of a response into a RateRecord and words times and spans for
 * messages. Both header parsers take a whole value or nothing, and readRateHeaders puts 0 in place
 * of nothing. It also makes the seconds until the reset an absolute time, which resetNote later
 * compares with the current time and hands to formatDuration.
 */
#include "reddit/rate_record.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace sunmere::reddit {
namespace {

// The number reader takes a "-" but not a "+"; "+5" reads like 5, "+-5" not at all.
std::string_view withoutPlusSign(std::string_view text) {
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  return text;
}

std::optional<int64_t> parseInteger(const std::string& header) {
  std::string_view text = withoutPlusSign(header);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left over makes the whole value unreadable: "12" gives 12, but "12s", "1.5" and an empty
  // header give nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> parseTruncatedDecimal(const std::string& header) {
  std::string_view text = withoutPlusSign(header);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  // 2^63 is the first double past the range of int64_t, and casting a value out of range is
  // undefined.
  if (std::fabs(value) >= 0x1p63) return std::nullopt;
  // 0.9 becomes 0, so a fraction of a request counts as none left.
  return static_cast<int64_t>(std::trunc(value));
}

}  // namespace

RateRecord readRateHeaders(const std::optional<std::string>& remaining, const std::optional<std::string>& used,
                           const std::optional<std::string>& reset, std::time_t now) {
  RateRecord record;
  if (remaining) record.remaining = parseTruncatedDecimal(*remaining).value_or(0);
  if (used) record.used = parseInteger(*used).value_or(0);
  if (reset) {
    int64_t seconds = parseInteger(*reset).value_or(0);
    std::time_t at = 0;
    // A reset past the end of time is still a reset that has not come.
    if (__builtin_add_overflow(now, seconds, &at))
      at = seconds > 0 ? std::numeric_limits<std::time_t>::max() : std::numeric_limits<std::time_t>::min();
    // Zero, which also stands for an unreadable header, leaves the reset unset, and without a
    // reset refuses() never holds a request back.
    if (seconds != 0) record.reset = at;
  }
  return record;
}

std::optional<std::string> formatLocalTime(std::time_t time) {
  std::tm local{};
  // tm_year counts from 1900, so -1900 is the year 0 and 8099 the year 9999.
  if (!localtime_r(&time, &local) || local.tm_year < -1900 || local.tm_year > 9999 - 1900) return std::nullopt;
  char buffer[96];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S %z %Z", &local);
  return buffer;
}

// Expects no negative span; resetNote negates first. Hours are not carried into days: 90061 gives
// 25h1m1s.
std::string formatDuration(int64_t seconds) {
  int64_t hours = seconds / 3600;
  int64_t minutes = seconds / 60 % 60;
  int64_t rest = seconds % 60;
  if (hours > 0) return std::to_string(hours) + "h" + std::to_string(minutes) + "m" + std::to_string(rest) + "s";
  if (minutes > 0) return std::to_string(minutes) + "m" + std::to_string(rest) + "s";
  return std::to_string(rest) + "s";
}

std::string resetNote(const RateRecord& record, std::time_t now) {
  if (!record.reset) return "[rate limit reset time unknown]";
  int64_t until = 0;
  // The lowest integer has no absolute value to print: it saturates like a difference past the range.
  if (__builtin_sub_overflow(static_cast<int64_t>(*record.reset), static_cast<int64_t>(now), &until) ||
      until == std::numeric_limits<int64_t>::min())
    until = *record.reset > now ? std::numeric_limits<int64_t>::max() : -std::numeric_limits<int64_t>::max();
  if (until < 0) return "[rate limit was reset " + formatDuration(-until) + " ago]";
  return "[rate limit will reset in " + formatDuration(until) + "]";
}

}  // namespace sunmere::reddit
