#include "reddit/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <thread>

#include "log/log.h"
#include "reddit/details/trust_store.h"

namespace sunmere::reddit {
namespace {

// The soname the program is built against.
constexpr const char* kLibraryName = "libcurl.so.4";

// Deep binding looks each symbol of libcurl's tree (OpenSSL, GnuTLS, Kerberos, LDAP ...) up in
// that tree first, not through every library the program loaded before it (Qt's): loading took
// 34 M instructions, 14 M deep-bound. Lazy binding leaves the calls of the libraries built
// without immediate binding (Kerberos, RTMP, GMP ...), which an HTTPS request hardly makes,
// unresolved until made; libcurl and OpenSSL bind theirs at load all the same. The sanitizers
// intercept calls in the global scope, which deep-bound libraries would go around (and their
// runtimes refuse it).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SUNMERE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(SUNMERE_SANITIZED)
constexpr int kOpenFlags = RTLD_LAZY | RTLD_LOCAL;
#else
constexpr int kOpenFlags = RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

CurlLibrary library;
std::once_flag loaded;
std::string loadFailure;  // written once under `loaded`

template <typename Function>
bool resolve(void* handle, Function& slot, const char* name) {
  slot = reinterpret_cast<Function>(dlsym(handle, name));
  if (!slot) loadFailure = std::string("cannot use ") + kLibraryName + ": no " + name;
  return slot != nullptr;
}

void load() {
  void* handle = dlopen(kLibraryName, kOpenFlags);
  if (!handle) {
    loadFailure = std::string("cannot load ") + kLibraryName + ": " + dlerror();
    return;
  }
  decltype(&::curl_global_init) globalInit = nullptr;
  bool resolved =
      resolve(handle, library.easyInit, "curl_easy_init") && resolve(handle, library.easySetopt, "curl_easy_setopt") &&
      resolve(handle, library.easyPerform, "curl_easy_perform") &&
      resolve(handle, library.easyGetinfo, "curl_easy_getinfo") &&
      resolve(handle, library.easyReset, "curl_easy_reset") &&
      resolve(handle, library.easyCleanup, "curl_easy_cleanup") &&
      resolve(handle, library.easyStrerror, "curl_easy_strerror") &&
      resolve(handle, library.slistAppend, "curl_slist_append") &&
      resolve(handle, library.slistFreeAll, "curl_slist_free_all") &&
      resolve(handle, library.shareInit, "curl_share_init") &&
      resolve(handle, library.shareSetopt, "curl_share_setopt") &&
      resolve(handle, library.shareCleanup, "curl_share_cleanup") && resolve(handle, library.url, "curl_url") &&
      resolve(handle, library.urlSet, "curl_url_set") && resolve(handle, library.urlGet, "curl_url_get") &&
      resolve(handle, library.urlCleanup, "curl_url_cleanup") &&
      resolve(handle, library.urlStrerror, "curl_url_strerror") && resolve(handle, library.free, "curl_free") &&
      resolve(handle, library.versionInfo, "curl_version_info") && resolve(handle, globalInit, "curl_global_init");
  if (!resolved) return;
  // Other threads are running by now: only a libcurl that initialises thread-safely will do.
  if (!(library.versionInfo(CURLVERSION_NOW)->features & CURL_VERSION_THREADSAFE))
    loadFailure = std::string(kLibraryName) + " is older than 7.84 and cannot be set up while threads run";
  else if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) loadFailure = std::string("cannot initialise ") + kLibraryName;
}

}  // namespace

const CurlLibrary& curlLibrary() {
  std::call_once(loaded, load);
  if (!loadFailure.empty()) SM_FATAL(loadFailure, "The network library libcurl could not be loaded.");
  return library;
}

void prepareNetwork() {
  std::call_once(loaded, load);
  checkNamedFoldersAhead();
}

void prepareNetworkAhead() { std::thread(prepareNetwork).detach(); }

}  // namespace sunmere::reddit
