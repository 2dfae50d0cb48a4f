#include "toolkit/details/notice_details.h"

#include <algorithm>
#include <array>
#include <utility>

#include "log/ascii_case.h"

namespace sunmere::toolkit {
namespace {

using log::startsWithIgnoringCase;

size_t findIgnoringCase(std::string_view text, std::string_view wanted, size_t from = 0) {
  for (size_t at = from; at + wanted.size() <= text.size(); ++at)
    if (startsWithIgnoringCase(text.substr(at), wanted)) return at;
  return std::string_view::npos;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A title's text as a browser shows it: tags dropped, the common entities read, white space
// run together.
std::string plainTitle(std::string_view markup) {
  constexpr auto kEntities = std::to_array<std::pair<std::string_view, char>>({{"&amp;", '&'},
                                                                               {"&lt;", '<'},
                                                                               {"&gt;", '>'},
                                                                               {"&quot;", '"'},
                                                                               {"&#39;", '\''},
                                                                               {"&apos;", '\''},
                                                                               {"&nbsp;", ' '}});
  std::string out;
  auto add = [&](char c) {
    if (!isSpace(c)) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  };
  while (!markup.empty()) {
    if (markup.front() == '<') {
      size_t end = markup.find('>');
      markup.remove_prefix(end == std::string_view::npos ? markup.size() : end + 1);
      add(' ');
      continue;
    }
    const auto* entity = std::find_if(kEntities.begin(), kEntities.end(),
                                      [&](const auto& known) { return startsWithIgnoringCase(markup, known.first); });
    if (entity != kEntities.end()) {
      add(entity->second);
      markup.remove_prefix(entity->first.size());
    } else {
      add(markup.front());
      markup.remove_prefix(1);
    }
  }
  return std::string(trimmed(out));
}

// "500" and "500 Internal Server Error" read as "500 Internal Server Error".
std::string joinedWithoutRepeat(std::string_view before, std::string_view title) {
  if (before.empty()) return std::string(title);
  std::string_view lastWord = before.substr(before.find_last_of(' ') + 1);
  bool repeats = title.starts_with(lastWord) && (title.size() == lastWord.size() || title[lastWord.size()] == ' ');
  if (repeats) return std::string(before) + std::string(title.substr(lastWord.size()));
  return std::string(before) + " " + std::string(title);
}

// An HTML page's start, where the error holds one.
size_t pageStart(std::string_view error) {
  size_t start = findIgnoringCase(error, "<!doctype html");
  return start != std::string_view::npos ? start : findIgnoringCase(error, "<html");
}

std::string withPageReduced(std::string_view error) {
  size_t start = pageStart(error);
  if (start == std::string_view::npos) return std::string(error);
  std::string reduced(trimmed(error.substr(0, start)));
  std::string title;
  if (size_t open = findIgnoringCase(error, "<title", start); open != std::string_view::npos) {
    size_t from = error.find('>', open);
    if (from != std::string_view::npos) {
      ++from;
      size_t end = findIgnoringCase(error, "</title", from);
      title = plainTitle(error.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    }
  }
  if (!title.empty()) reduced = joinedWithoutRepeat(reduced, title);
  return reduced.empty() ? std::string(error) : reduced;
}

}  // namespace

std::string noticeDetails(std::string_view error) {
  std::string details = withPageReduced(error);
  if (size_t end = details.find_first_of("\r\n"); end != std::string::npos) details.resize(end);
  return details;
}

}  // namespace sunmere::toolkit
