// How far apart a wrapped text's lines stand, so that no line's glyphs reach into the next.
#pragma once

#include <QFont>
#include <string_view>

namespace sunmere::toolkit {

// The font's own line spacing when its face has every character of the UTF-8 text; otherwise
// fallback fonts draw some, often with a larger ascent and descent (a CJK face's by a quarter),
// and the spacing is the tallest line Qt lays out for the text, at least the font's own.
int lineSpacingFor(std::string_view text, const QFont& font);

}  // namespace sunmere::toolkit
