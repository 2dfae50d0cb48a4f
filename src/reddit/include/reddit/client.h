// The read-only client of the Reddit web API: no credentials, one per process.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "reddit/failure.h"
#include "reddit/http_transport.h"
#include "reddit/rate_record.h"
#include "reddit/records.h"
#include "reddit/request_context.h"

namespace sunmere::reddit {

template <typename T>
using Result = std::expected<T, Failure>;

inline constexpr const char* kUserAgent = "linux:org.sunmere.headline:v2.0.0";

// The time the rate budget is read and noted against; handed in so a test can fix it.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

class Client {
 public:
  explicit Client(
      std::string baseAddress, TransportLimits limits = {},
      WallClock clock = [] { return std::chrono::system_clock::now(); });

  // No record when the service sent another known kind.
  Result<std::optional<CommunityRecord>> community(const RequestContext& context, const std::string& name);
  Result<TopPage> topPosts(const RequestContext& context, const std::string& name, const TopPostsOptions& options);

  RateRecord rateRecord();

  // Gives back what the calling thread keeps from one response to the next (a body's room, the
  // JSON parser's) and the heaps' free pages: after a flow its thread waits for a person, and
  // that room would stay private memory all the while.
  static void releaseThreadRoom();

 private:
  // Sends one GET and applies the rate, field-error and status rules; returns the body.
  Result<std::string> send(const std::string& path, const std::string& query);

  std::string base_;
  HttpTransport transport_;
  WallClock clock_;
  std::mutex rateMutex_;
  RateRecord rate_;
};

// Created before the main entry runs, from SUNMERE_API_BASE or the public web host.
void createProcessClient();
Client& processClient();

}  // namespace sunmere::reddit
