#include "toolkit/word_wrap.h"

namespace sunmere::toolkit {
namespace {

bool isBreakSpace(char c) { return c == ' ' || c == '\t'; }

size_t nextCharEnd(std::string_view text, size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

void wrapParagraph(std::string_view rest, double width, const TextMeasure& measure,
                   std::vector<std::string>& lines) {
  while (measure(rest) > width) {
    size_t breakAt = std::string_view::npos;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (!isBreakSpace(rest[i])) continue;
      if (measure(rest.substr(0, i)) > width) break;
      breakAt = i;
    }
    if (breakAt != std::string_view::npos) {
      lines.emplace_back(rest.substr(0, breakAt));
      rest.remove_prefix(breakAt + 1);
      if (rest.empty()) return;
      continue;
    }
    size_t end = nextCharEnd(rest, 0);
    for (size_t next = end; next < rest.size(); next = nextCharEnd(rest, next)) {
      if (measure(rest.substr(0, next)) > width) break;
      end = next;
    }
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end);
    if (rest.empty()) return;
  }
  lines.emplace_back(rest);
}

}  // namespace

std::vector<std::string> wrapText(std::string_view text, double width, const TextMeasure& measure) {
  std::vector<std::string> lines;
  for (;;) {
    size_t feed = text.find('\n');
    wrapParagraph(text.substr(0, feed), width, measure, lines);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

}  // namespace sunmere::toolkit
