// A label for the toolkit's wrapped text, measured once and wrapped at every width it is given.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/details/text_advances.h"
#include "toolkit/details/word_wrap.h"

namespace sunmere::toolkit {

// Word-wrapped plain text that claims no width of its own.
class WrapLabel : public QWidget {
 public:
  explicit WrapLabel(const QString& text);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Measures the text when the font changed since, forgetting what was wrapped in the old one.
  void measureInCurrentFont() const;
  // Every line's height, fallback fonts' glyphs included, in the font measured last.
  int lineSpacing() const;
  // Widths from the advances measured last.
  TextMeasure measure() const;
  qsizetype lineCount(int width) const;
  const std::vector<std::string>& paintedLines() const;
  struct WrappedLines {
    int width;
    std::vector<std::string> lines;
  };
  static constexpr size_t kRememberedWidths = 4;

  std::string text_;
  mutable QFont measuredFont_;
  // text_'s advances in measuredFont_, measured once for every width: shaping is the costly part.
  mutable std::optional<TextAdvances> advances_;
  mutable int lineSpacing_ = 1;
  // Line counts of the last widths asked for, the newest last; the lines of the painted width.
  mutable std::vector<std::pair<int, qsizetype>> lineCounts_;
  mutable std::optional<WrappedLines> painted_;
};

}  // namespace sunmere::toolkit
