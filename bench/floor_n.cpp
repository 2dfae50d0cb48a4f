// The least libcurl does for the flow's three requests over one connection (HTTPS when the
// base says so): prints microseconds and the page faults meanwhile.
//   floor_n BASE
#include <curl/curl.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

static size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

static long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string base = argv[1];
  curl_global_init(CURL_GLOBAL_DEFAULT);
  long faultsBefore = minorFaults();
  auto start = std::chrono::steady_clock::now();
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // The program's trust: the certificate folder SSL_CERT_DIR names.
  if (const char* folder = std::getenv("SSL_CERT_DIR")) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, folder);
  }
  for (const char* path : {"/r/UpliftingNews/about", "/r/UpliftingNews/top?after=+&limit=20&t=all",
                           "/r/UpliftingNews/top?after=t3_p1x19&limit=20&t=all"}) {
    curl_easy_setopt(curl, CURLOPT_URL, (base + path).c_str());
    if (curl_easy_perform(curl) != CURLE_OK) return 1;
  }
  curl_easy_cleanup(curl);
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::printf("%lld %ld\n", static_cast<long long>(took.count()), minorFaults() - faultsBefore);
  return 0;
}
