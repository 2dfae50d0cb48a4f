#include "toolkit/details/line_spacing.h"

#include <QFontMetrics>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

namespace sunmere::toolkit {
namespace {

template <typename Take>
void forEachCodePoint(const QString& text, Take take) {
  for (qsizetype at = 0; at < text.size(); ++at) {
    QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
      take(QChar::surrogateToUcs4(c, text[++at]));
    else take(char32_t{c.unicode()});
  }
}

// Qt takes a glyph from a fallback font only for a character the font's own face lacks, and picks
// that font by the script the character is shaped in: a letter's own, or, for a character common
// to scripts (a symbol, an emoji, a mark), that of the letter before it on its line, or after it
// where none is before. Wrapping may start a line anywhere, so a common character is tried in
// every setting it has. Each character in each setting once: a long text repeats itself.
class FallbackSamples {
 public:
  explicit FallbackSamples(const QFont& font) : own_(QRawFont::fromFont(font)) {}

  // Nearly every text is ASCII the face has: each byte value that occurs is looked up once, and
  // the text is decoded only when it holds more.
  bool ownFaceHasEvery(std::string_view text) {
    std::array<bool, 256> occurs{};
    for (char byte : text) occurs[static_cast<unsigned char>(byte)] = true;
    if (std::any_of(occurs.begin() + 0x80, occurs.end(), [](bool b) { return b; }))
      return ownFaceHasEvery(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    for (char32_t c = 0; c < 0x80; ++c)
      if (occurs[c] && c != u'\n' && !ownFaceHas(c)) return false;
    return true;
  }

  // Every setting a line of `text` may give each character its own face lacks, as lines.
  QString lines(const QString& text) {
    char32_t before = 0;            // the last letter on this line, 0 before the first
    std::vector<char32_t> waiting;  // common characters the own face lacks, since that letter
    forEachCodePoint(text, [&](char32_t c) {
      if (c == u'\n') {
        before = 0;
        waiting.clear();
        return;
      }
      bool letter = QChar::script(c) > QChar::Script_Common;
      if (letter) {
        for (char32_t common : waiting) take(common, c, BeforeLetter);
        waiting.clear();
        before = c;
      }
      if (ownFaceHas(c)) return;
      take(c, 0, Alone);
      if (letter) return;
      if (before) take(c, before, AfterLetter);
      waiting.push_back(c);
    });
    return samples_;
  }

 private:
  bool ownFaceHasEvery(const QString& text) {
    bool every = true;
    forEachCodePoint(text, [&](char32_t c) { every = every && (c == u'\n' || ownFaceHas(c)); });
    return every;
  }

  enum Setting : std::uint64_t { Alone, AfterLetter, BeforeLetter };

  bool ownFaceHas(char32_t c) {
    if (c >= ascii_.size()) return own_.supportsCharacter(c);
    if (!asciiKnown_[c]) {
      asciiKnown_[c] = true;
      ascii_[c] = own_.supportsCharacter(c);
    }
    return ascii_[c];
  }

  // A line of `c` alone, or of `c` after or before `letter`, unless one in that setting is there.
  void take(char32_t c, char32_t letter, Setting setting) {
    auto script = setting == Alone ? 0 : static_cast<std::uint64_t>(QChar::script(letter));
    if (!taken_.insert(std::uint64_t{c} << 32 | script << 2 | setting).second) return;
    if (!samples_.isEmpty()) samples_ += QChar::LineSeparator;
    if (setting == AfterLetter) append(letter);
    append(c);
    if (setting == BeforeLetter) append(letter);
  }

  void append(char32_t c) { samples_ += QString::fromUcs4(&c, 1); }

  QRawFont own_;
  std::bitset<128> asciiKnown_;
  std::bitset<128> ascii_;
  std::unordered_set<std::uint64_t> taken_;
  QString samples_;
};

int tallestLine(const QString& lines, const QFont& font) {
  QTextLayout layout(lines, font);
  layout.beginLayout();
  qreal tallest = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::numeric_limits<qreal>::max());
    tallest = std::max(tallest, line.ascent() + line.descent());
  }
  layout.endLayout();
  return static_cast<int>(std::ceil(tallest));
}

}  // namespace

int lineSpacingFor(std::string_view text, const QFont& font) {
  int own = QFontMetrics(font).lineSpacing();
  FallbackSamples samples(font);
  if (samples.ownFaceHasEvery(text)) return own;
  return std::max(
      own, tallestLine(samples.lines(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))), font));
}

}  // namespace sunmere::toolkit
