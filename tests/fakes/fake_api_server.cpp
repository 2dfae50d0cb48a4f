/*
 * An httplib server runs on its own thread, and one catch-all GET handler records each request and
 * then runs the newest route for its path. Tests add routes and read the records from their own
 * thread while it serves, so mutex_ guards both lists. The constructors return only once the
 * server is running.
 */
#include "fakes/fake_api_server.h"

#include <fstream>
#include <ranges>
#include <sstream>

FakeApiServer::FakeApiServer() : server_(std::make_unique<httplib::Server>()) { start(); }

FakeApiServer::FakeApiServer(const std::string& certificate, const std::string& key)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())), tls_(true) {
  start();
}

void FakeApiServer::start() {
  // An idle kept-alive connection holds up stopping for this long.
  server_->set_keep_alive_timeout(1);
  // Headers and body go out as separate writes: with Nagle's algorithm each response over TLS
  // waited for a delayed acknowledgement (about 40 ms), which no real server does.
  server_->set_tcp_nodelay(true);
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    // Holding a share of the handler lets it run after the lock is released, so a slow one does
    // not hold up other requests and one may itself call on() or requests().
    std::shared_ptr<const Handler> handler;
    {
      std::lock_guard lock(mutex_);
      // Cut from the target as sent, so nothing is decoded: "/top?after=+&t=all" gives
      // "after=+&t=all".
      auto query = request.target.find('?');
      requests_.push_back({request.method, request.path,
                           query == std::string::npos ? "" : request.target.substr(query + 1), request.headers});
      for (const auto& route : std::views::reverse(routes_))
        if (route.first == request.path) {
          handler = route.second;
          break;
        }
    }
    if (handler) (*handler)(request, response);
    else response.status = 404;
  });
  // Bound before the thread starts, so port_ is set by the time base() can be called.
  port_ = server_->bind_to_any_port("127.0.0.1");
  // The wait below also matters to the destructor: httplib's stop() does nothing before the server
  // runs, and join() would then not return.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeApiServer::~FakeApiServer() {
  server_->stop();
  thread_.join();
}

void FakeApiServer::on(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.emplace_back(path, std::make_shared<const Handler>(std::move(handler)));
}

void FakeApiServer::onJson(const std::string& path, const std::string& body, int status) {
  on(path, [body, status](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, "application/json; charset=UTF-8");
  });
}

std::string FakeApiServer::base() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> FakeApiServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeApiServer::queriesOf(const std::string& pathEnd) {
  std::vector<std::string> queries;
  for (const auto& request : requests())
    if (request.path.ends_with(pathEnd)) queries.push_back(request.query);
  return queries;
}

std::string fixturePath(const std::string& name) { return std::string(SUNMERE_FIXTURES_DIR) + "/" + name; }

std::string certificatePath(const std::string& name) { return std::string(SUNMERE_CERTS_DIR) + "/" + name; }

// A file that cannot be opened gives an empty string, not an error.
std::string readFixture(const std::string& name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void serveSampleFeed(FakeApiServer& server, const std::string& community) {
  server.onJson("/r/" + community + "/about", readFixture("about.json"));
  // Read once here and copied into the handler, so later requests do not touch the files.
  std::string pages[] = {readFixture("top_page1.json"), readFixture("top_page2.json"), readFixture("top_page3.json")};
  server.on("/r/" + community + "/top", [pages](const httplib::Request& request, httplib::Response& response) {
    std::string after = request.get_param_value("after");
    int page = after == "t3_p1x19" ? 1 : after == "t3_p2x19" ? 2 : 0;
    response.set_content(pages[page], "application/json; charset=UTF-8");
  });
}
