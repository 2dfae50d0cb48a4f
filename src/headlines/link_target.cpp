#include "headlines/link_target.h"


#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "log/log.h"
#include "reddit/curl_library.h"

namespace sunmere::headlines {
namespace {

bool hasSpaceOrControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

}  // namespace

std::expected<std::string, LinkRefusal> safeLinkTarget(const std::string& url) {
  if (hasSpaceOrControl(url)) return std::unexpected(LinkRefusal{false, "whitespace or control characters"});
  const reddit::CurlLibrary& api = reddit::curlLibrary();
  CURLU* handle = api.url();
  CURLUcode code = api.urlSet(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  auto part = [&](CURLUPart which) -> std::string {
    char* text = nullptr;
    std::string value;
    if (api.urlGet(handle, which, &text, 0) == CURLUE_OK) value = text;
    api.free(text);
    return value;
  };
  std::string scheme = code == CURLUE_OK ? part(CURLUPART_SCHEME) : "";
  std::string host = code == CURLUE_OK ? part(CURLUPART_HOST) : "";
  std::string normalised = code == CURLUE_OK ? part(CURLUPART_URL) : "";
  api.urlCleanup(handle);
  if (code != CURLUE_OK)
    return std::unexpected(LinkRefusal{true, "parse " + log::quoted(url) + ": " + api.urlStrerror(code)});
  if (scheme != "http" && scheme != "https")
    return std::unexpected(LinkRefusal{false, "only http and https links are opened"});
  if (host.empty()) return std::unexpected(LinkRefusal{false, "no host"});
  if (normalised.empty() || normalised.front() == '-' || hasSpaceOrControl(normalised))
    return std::unexpected(LinkRefusal{false, "not a plain address"});
  return normalised;
}

std::string titleForDisplay(const std::string& title) {
  static constexpr std::array<std::pair<std::string_view, char>, 3> kEntities = {
      {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}}};
  std::string out;
  for (size_t i = 0; i < title.size();) {
    bool replaced = false;
    for (const auto& [entity, character] : kEntities) {
      if (std::string_view(title).substr(i, entity.size()) == entity) {
        out += character;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += title[i++];
  }
  return out;
}

}  // namespace sunmere::headlines
