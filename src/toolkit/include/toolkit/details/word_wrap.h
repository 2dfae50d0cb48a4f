// Line breaking for word-wrapped labels, independent of any font.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sunmere::toolkit {

using TextMeasure = std::function<double(std::string_view)>;
using LineTaker = std::function<void(std::string_view)>;

// Splits at line feeds first; a line wider than `width` breaks at the last whitespace
// that fits (dropping it), and a word wider than `width` breaks between characters.
std::vector<std::string> wrapText(std::string_view text, double width, const TextMeasure& measure);
// The same lines, handed to `take` one by one as views into `text`: counting them copies nothing.
void forEachWrappedLine(std::string_view text, double width, const TextMeasure& measure, const LineTaker& take);

}  // namespace sunmere::toolkit
