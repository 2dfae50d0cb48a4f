#include "toolkit/details/word_wrap.h"

#include "log/utf8.h"

namespace sunmere::toolkit {
namespace {

bool isBreakSpace(char c) { return c == ' ' || c == '\t'; }

// The first character boundary at or after `at`.
size_t charBoundary(std::string_view text, size_t at) {
  while (at < text.size() && log::isContinuationByte(text[at])) ++at;
  return std::min(at, text.size());
}

size_t nextCharEnd(std::string_view text, size_t at) { return charBoundary(text, at + 1); }

// The longest prefix, ending at a character boundary, no wider than `width`. Widths grow with
// the prefix, so galloping from a guess and then halving measures only pieces about a line
// long: a long text costs close to its length, not its length squared. The guess is the length
// of the line before, which lines of one long word or of running text come close to.
size_t longestFittingPrefix(std::string_view text, double width, const TextMeasure& measure, size_t guess) {
  auto fits = [&](size_t length) { return measure(text.substr(0, length)) <= width; };
  size_t fitting = 0;
  size_t tooLong = std::string_view::npos;
  size_t step = 64;
  if (guess > 0) {
    size_t probe = charBoundary(text, guess);
    if (probe >= text.size() ? fits(text.size()) : fits(probe)) {
      if (probe >= text.size()) return text.size();
      fitting = probe;
      step = 1;
    } else {
      tooLong = std::min(probe, text.size());
    }
  }
  for (; tooLong == std::string_view::npos; step *= 2) {
    size_t probe = std::max(charBoundary(text, fitting + step), nextCharEnd(text, fitting));
    if (probe >= text.size()) {
      if (fits(text.size())) return text.size();
      tooLong = text.size();
    } else if (!fits(probe)) {
      tooLong = probe;
    } else {
      fitting = probe;
    }
  }
  while (nextCharEnd(text, fitting) < tooLong) {
    size_t middle = charBoundary(text, fitting + (tooLong - fitting) / 2);
    if (middle <= fitting) middle = nextCharEnd(text, fitting);
    if (middle >= tooLong) break;
    if (fits(middle)) fitting = middle;
    else tooLong = middle;
  }
  return fitting;
}

void wrapParagraph(std::string_view rest, double width, const TextMeasure& measure, const LineTaker& take) {
  for (size_t guess = 0;;) {
    size_t fitting = longestFittingPrefix(rest, width, measure, guess);
    guess = fitting;
    if (fitting == rest.size()) break;
    // The last whitespace whose preceding text fits; the whitespace itself is dropped.
    size_t breakAt = std::string_view::npos;
    for (size_t i = std::min(fitting, rest.size() - 1) + 1; i-- > 0;) {
      if (isBreakSpace(rest[i])) {
        breakAt = i;
        break;
      }
    }
    if (breakAt != std::string_view::npos) {
      take(rest.substr(0, breakAt));
      rest.remove_prefix(breakAt + 1);
      if (rest.empty()) return;
      continue;
    }
    size_t end = std::max(fitting, nextCharEnd(rest, 0));
    take(rest.substr(0, end));
    rest.remove_prefix(end);
    if (rest.empty()) return;
  }
  take(rest);
}

}  // namespace

void forEachWrappedLine(std::string_view text, double width, const TextMeasure& measure, const LineTaker& take) {
  for (;;) {
    size_t feed = text.find('\n');
    wrapParagraph(text.substr(0, feed), width, measure, take);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
}

std::vector<std::string> wrapText(std::string_view text, double width, const TextMeasure& measure) {
  std::vector<std::string> lines;
  forEachWrappedLine(text, width, measure, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace sunmere::toolkit
