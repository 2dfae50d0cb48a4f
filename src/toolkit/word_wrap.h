// Line breaking for word-wrapped labels, independent of any font.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sunmere::toolkit {

using TextMeasure = std::function<double(std::string_view)>;

// Splits at line feeds first; a line wider than `width` breaks at the last whitespace
// that fits (dropping it), and a word wider than `width` breaks between characters.
std::vector<std::string> wrapText(std::string_view text, double width, const TextMeasure& measure);

}  // namespace sunmere::toolkit
