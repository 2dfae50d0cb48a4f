// libcurl's URL handle, freed once, with its parts read and written as text.
#pragma once

#include <optional>
#include <string>

#include "reddit/curl_library.h"

namespace sunmere::reddit {

class CurlUrl {
 public:
  CurlUrl() : api_(curlLibrary()), url_(api_.url()) {}
  ~CurlUrl() { api_.urlCleanup(url_); }
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;

  // A URL part resolves against the one held; nullptr removes a part.
  bool set(CURLUPart part, const char* text, unsigned flags = 0) {
    return api_.urlSet(url_, part, text, flags) == CURLUE_OK;
  }
  std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
    char* text = nullptr;
    if (api_.urlGet(url_, part, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string value = text;
    api_.free(text);
    return value;
  }

 private:
  const CurlLibrary& api_;
  CURLU* url_;
};

}  // namespace sunmere::reddit
