// An HTTP or HTTPS server on an ephemeral loopback port that records every request.
#pragma once

#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
  std::string method, path, query;
  httplib::Headers headers;

  std::string header(const std::string& name) const {
    auto found = headers.find(name);  // httplib compares names without regard to case
    return found == headers.end() ? std::string() : found->second;
  }
};

class FakeApiServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Plain HTTP, or HTTPS with the given certificate and key.
  FakeApiServer();
  FakeApiServer(const std::string& certificate, const std::string& key);
  ~FakeApiServer();

  // Later routes take precedence; a path without a route answers 404.
  void on(const std::string& path, Handler handler);
  void onJson(const std::string& path, const std::string& body, int status = 200);

  std::string base() const;
  int port() const { return port_; }
  std::vector<RecordedRequest> requests();
  // The query of every request whose path ends so, in order.
  std::vector<std::string> queriesOf(const std::string& pathEnd);

 private:
  void start();

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  // Shared, not copied per request: a handler may hold whole pages.
  std::vector<std::pair<std::string, std::shared_ptr<const Handler>>> routes_;
  std::vector<RecordedRequest> requests_;
};

// Test data folders, set by the build.
std::string fixturePath(const std::string& name);
std::string certificatePath(const std::string& name);
std::string readFixture(const std::string& name);

// The sample feed: the community summary and three pages of top posts, each page chosen
// by the "after" cursor (none or " ": page 1; "t3_p1x19": page 2; "t3_p2x19": page 3).
void serveSampleFeed(FakeApiServer& server, const std::string& community = "UpliftingNews");
