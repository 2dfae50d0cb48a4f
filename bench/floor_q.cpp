// The least program that does the flow's whole job: floor A's window, and on a press of its first
// button the three requests over one reused connection, the two listings parsed, page 1's cursor
// stored durably in a small JSON file (written, flushed to the device, renamed into place) and a
// window of page 1's rows, a one-line link label and a word-wrapped label each, in a scroll area.
// With --requests, only the requests and their parsing, timed: microseconds and page faults.
//   floor_q BASE CURSOR_FILE
//   floor_q --requests BASE
#include <curl/curl.h>
#include <fcntl.h>
#include <simdjson.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Post {
  std::string title, url, author;
  int64_t comments = 0;
};

struct Pages {
  std::vector<Post> first;
  std::string cursor;  // page 1's "after"
};

size_t collect(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

std::string text(simdjson::simdjson_result<simdjson::dom::element> value) {
  std::string_view view;
  return value.get_string().get(view) ? std::string() : std::string(view);
}

bool readListing(simdjson::dom::parser& parser, const std::string& body, std::vector<Post>& posts, std::string& after) {
  simdjson::dom::element root;
  if (parser.parse(body).get(root)) return false;
  auto data = root["data"];
  after = text(data["after"]);
  simdjson::dom::array children;
  if (data["children"].get_array().get(children)) return false;
  for (auto child : children) {
    auto fields = child["data"];
    int64_t comments = 0;
    (void)fields["num_comments"].get_int64().get(comments);
    posts.push_back({text(fields["title"]), text(fields["url"]), text(fields["author"]), comments});
  }
  return true;
}

// The summary and two pages of top posts, the second after page 1's cursor.
bool fetchPages(const std::string& base, Pages& pages) {
  static bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return false;
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // The program's trust: the certificate folder SSL_CERT_DIR names.
  if (const char* folder = std::getenv("SSL_CERT_DIR")) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, folder);
  }
  simdjson::dom::parser parser;
  bool ok = true;
  std::string after = " ";
  for (int request = 0; ok && request < 3; ++request) {
    std::string path = "/r/UpliftingNews/about";
    if (request > 0) {
      char* escaped = curl_easy_escape(curl, after.c_str(), static_cast<int>(after.size()));
      path = "/r/UpliftingNews/top?after=" + std::string(escaped) + "&limit=20&t=all";
      curl_free(escaped);
    }
    body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, (base + path).c_str());
    ok = curl_easy_perform(curl) == CURLE_OK;
    std::vector<Post> second;
    if (ok && request > 0) ok = readListing(parser, body, request == 1 ? pages.first : second, after);
    if (request == 1) pages.cursor = after;
  }
  curl_easy_cleanup(curl);
  return ok;
}

bool storeCursor(const std::string& path, const std::string& cursor) {
  std::string temporary = path + ".tmp";
  int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return false;
  std::string text = "{\"resp.After\":\"" + cursor + "\"}\n";
  bool ok = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fdatasync(file) == 0;
  ok = ::close(file) == 0 && ok;
  return ok && ::rename(temporary.c_str(), path.c_str()) == 0;
}

void showRows(const std::vector<Post>& posts) {
  auto* list = new QWidget;
  list->setWindowTitle("floor Q list");
  auto* outer = new QVBoxLayout(list);
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  auto* box = new QWidget;
  auto* rows = new QVBoxLayout(box);
  rows->addWidget(new QPushButton("Close"));
  for (const auto& post : posts) {
    auto* link = new QLabel(QString::fromStdString(post.title));
    link->setToolTip(QString::fromStdString(post.url));
    rows->addWidget(link);
    auto* author = new QLabel("Author: " + QString::fromStdString(post.author) +
                              "\nNumberOfComments: " + QString::number(post.comments));
    author->setWordWrap(true);
    rows->addWidget(author);
  }
  area->setWidget(box);
  outer->addWidget(area);
  list->resize(680, 600);
  list->show();
}

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

int timeRequests(const std::string& base) {
  curl_global_init(CURL_GLOBAL_DEFAULT);  // loaded ahead, as floor N and the client's benchmark have it
  long faultsBefore = minorFaults();
  auto start = std::chrono::steady_clock::now();
  Pages pages;
  if (!fetchPages(base, pages)) return 1;
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::printf("%lld %ld\n", static_cast<long long>(took.count()), minorFaults() - faultsBefore);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--requests") == 0) return timeRequests(argv[2]);
  if (argc < 3) return 2;
  std::string base = argv[1];
  std::string cursorFile = argv[2];
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("floor Q");
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Loading uplifting news..."));
  layout->addWidget(new QLabel("(theSunmere) version 0.4.7, g++ 12.2.0"));
  auto* begin = new QPushButton("Push this button to begin...");
  layout->addWidget(begin);
  layout->addWidget(new QPushButton("Experimental user interface"));
  QObject::connect(begin, &QPushButton::clicked, [base, cursorFile] {
    Pages pages;
    if (!fetchPages(base, pages) || !storeCursor(cursorFile, pages.cursor)) {
      QCoreApplication::exit(1);
      return;
    }
    showRows(pages.first);
  });
  window.show();
  return QApplication::exec();
}
