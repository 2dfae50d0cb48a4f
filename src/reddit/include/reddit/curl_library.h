// libcurl, loaded when first needed rather than with the program: its dependency tree (TLS,
// Kerberos, LDAP, SSH ...) took longer to load and relocate than the rest of start-up, and
// nothing before the first request uses it.
#pragma once

#include <curl/curl.h>

namespace sunmere::reddit {

struct CurlLibrary {
  decltype(&::curl_easy_init) easyInit;
  decltype(&::curl_easy_setopt) easySetopt;
  decltype(&::curl_easy_perform) easyPerform;
  decltype(&::curl_easy_getinfo) easyGetinfo;
  decltype(&::curl_easy_reset) easyReset;
  decltype(&::curl_easy_cleanup) easyCleanup;
  decltype(&::curl_easy_strerror) easyStrerror;
  decltype(&::curl_slist_append) slistAppend;
  decltype(&::curl_slist_free_all) slistFreeAll;
  decltype(&::curl_share_init) shareInit;
  decltype(&::curl_share_setopt) shareSetopt;
  decltype(&::curl_share_cleanup) shareCleanup;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) urlSet;
  decltype(&::curl_url_get) urlGet;
  decltype(&::curl_url_cleanup) urlCleanup;
  decltype(&::curl_url_strerror) urlStrerror;
  decltype(&::curl_free) free;
  decltype(&::curl_version_info) versionInfo;
};

// Any thread: loads and initialises libcurl once (others wait for it); a missing or too old
// libcurl ends the program with a log line, from the first call that needs it.
const CurlLibrary& curlLibrary();

// Loads the library and checks the certificate folders SSL_CERT_DIR names, so the first request
// need not wait for either. A failure is silent here: the first request reports it.
void prepareNetwork();

// The same on a thread of its own.
void prepareNetworkAhead();

}  // namespace sunmere::reddit
