#include "toolkit/details/text_advances.h"

#include <QFontMetricsF>
#include <QString>
#include <array>
#include <unordered_map>

#include "log/utf8.h"

namespace sunmere::toolkit {
namespace {

struct CodePoint {
  char32_t value;
  size_t end;
};

// Ends where the word wrap's characters end: at the next byte that is no continuation byte.
CodePoint decodeAt(std::string_view text, size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  char32_t value = lead >= 0xF0 ? lead & 0x07 : lead >= 0xE0 ? lead & 0x0F : lead >= 0xC0 ? lead & 0x1F : lead;
  size_t end = at + 1;
  for (; end < text.size() && log::isContinuationByte(text[end]); ++end) value = value << 6 | (text[end] & 0x3F);
  return {value, end};
}

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Drawn as one with the character before it: marks, the joiner, variation selectors, skin
// tones and tags.
bool attaches(char32_t c) {
  if (c < 0x300) return false;  // below the first combining mark
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return true;
    default:
      return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
             (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
  }
}

// Letters of these scripts keep their shape beside any neighbour; the rest (joining and
// reordering scripts, conjoining jamo) are measured together with their neighbours.
bool keepsItsShape(char32_t c) {
  if (c < 0x300) return true;
  switch (QChar::script(c)) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Hebrew:
    case QChar::Script_Georgian:
    case QChar::Script_Ethiopic:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo: return true;
    case QChar::Script_Hangul: return c >= 0xAC00 && c <= 0xD7A3;
    default: return false;
  }
}

// A character with all that is drawn as one with it.
struct Cluster {
  size_t begin, end;
  double advanceAlone;
  bool keepsItsShape;
};

// The advances of single characters in one font. Labels are measured on the GUI thread and
// nearly all share one font, so the last font's stay known.
class CharacterAdvances {
 public:
  static CharacterAdvances& in(const QFont& font) {
    thread_local CharacterAdvances last;
    if (last.fontKey_ != font.key()) last = CharacterAdvances(font);
    return last;
  }

  double of(char32_t c, const QFontMetricsF& metrics) {
    if (c == '\n') return 0;  // lines end there: never part of a piece
    double& known = c < ascii_.size() ? ascii_[c] : other_.try_emplace(c, -1).first->second;
    if (known < 0) known = metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
    return known;
  }

 private:
  CharacterAdvances() = default;
  explicit CharacterAdvances(const QFont& font) : fontKey_(font.key()) { ascii_.fill(-1); }

  QString fontKey_;
  std::array<double, 128> ascii_;
  std::unordered_map<char32_t, double> other_;
};

// Shaping one run costs a call into the font engine; runs of this many clusters keep long
// stretches of joined script close to linear.
constexpr size_t kMaxRunClusters = 128;

}  // namespace

TextAdvances::TextAdvances(std::string_view text, const QFont& font) {
  withinBlock_.reserve(text.size() + 1);
  blockSums_.reserve(text.size() / kBlockBytes + 1);
  appendSum(0);
  QFontMetricsF metrics(font);
  auto& characters = CharacterAdvances::in(font);

  double sum = 0;
  // A boundary inside a cluster is as wide as the whole cluster, so the longest prefix that
  // fits never ends between a letter and its marks.
  auto place = [&](size_t end, double advance) {
    sum += advance;
    while (withinBlock_.size() <= end) appendSum(sum);
  };
  // A run is shaped whole; its width is shared out in proportion to its clusters' own advances.
  std::vector<Cluster> run;
  auto placeRun = [&] {
    if (run.empty()) return;
    size_t begin = run.front().begin;
    size_t end = run.back().end;
    double shaped =
        metrics.horizontalAdvance(QString::fromUtf8(text.data() + begin, static_cast<qsizetype>(end - begin)));
    double alone = 0;
    for (const auto& cluster : run) alone += cluster.advanceAlone;
    for (const auto& cluster : run) {
      double share = alone > 0 ? cluster.advanceAlone / alone : 1.0 / static_cast<double>(run.size());
      place(cluster.end, shaped * share);
    }
    run.clear();
  };

  for (size_t at = 0; at < text.size();) {
    auto [c, end] = decodeAt(text, at);
    Cluster cluster{at, end, characters.of(c, metrics), keepsItsShape(c)};
    bool joins = c == 0x200D;
    bool pairsAFlag = isRegionalIndicator(c);
    for (at = end; at < text.size();) {
      auto [next, nextEnd] = decodeAt(text, at);
      if (!joins && !(pairsAFlag && isRegionalIndicator(next)) && !attaches(next)) break;
      joins = next == 0x200D;
      pairsAFlag = false;
      cluster.keepsItsShape = false;
      at = cluster.end = nextEnd;
    }
    if (cluster.keepsItsShape) {
      placeRun();
      place(cluster.end, cluster.advanceAlone);
    } else {
      run.push_back(cluster);
      if (run.size() == kMaxRunClusters) placeRun();
    }
  }
  placeRun();
}

}  // namespace sunmere::toolkit
