#include "toolkit/details/wrap_label.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "toolkit/details/line_spacing.h"
#include "toolkit/details/widget_style.h"

namespace sunmere::toolkit {

WrapLabel::WrapLabel(const QString& text) : text_(text.toStdString()) {
  takeDirectionFrom(this, text);
  setContentsMargins(kTextInset, 0, kTextInset, 0);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text);
}

void WrapLabel::measureInCurrentFont() const {
  if (advances_ && measuredFont_ == font()) return;
  measuredFont_ = font();
  lineCounts_.clear();
  painted_.reset();
  advances_.emplace(text_, measuredFont_);
  lineSpacing_ = std::max(1, lineSpacingFor(text_, measuredFont_));
}

int WrapLabel::lineSpacing() const {
  measureInCurrentFont();
  return lineSpacing_;
}

TextMeasure WrapLabel::measure() const {
  return [&advances = *advances_, text = text_.data()](std::string_view piece) {
    return advances.width(static_cast<size_t>(piece.data() - text), piece.size());
  };
}

int WrapLabel::heightForWidth(int width) const {
  int textWidth = std::max(1, width - contentsMargins().left() - contentsMargins().right());
  auto lines = static_cast<int>(lineCount(textWidth));
  return lines * lineSpacing();
}

qsizetype WrapLabel::lineCount(int width) const {
  measureInCurrentFont();
  if (painted_ && painted_->width == width) return static_cast<qsizetype>(painted_->lines.size());
  // Layouts ask many times over, alternating between widths (with and without a scroll bar),
  // for the height alone.
  for (auto [known, count] : lineCounts_)
    if (known == width) return count;
  qsizetype count = 0;
  forEachWrappedLine(text_, width, measure(), [&](std::string_view) { ++count; });
  if (lineCounts_.size() == kRememberedWidths) lineCounts_.erase(lineCounts_.begin());
  lineCounts_.emplace_back(width, count);
  return count;
}

const std::vector<std::string>& WrapLabel::paintedLines() const {
  measureInCurrentFont();
  int textWidth = contentsRect().width();
  if (!painted_ || painted_->width != textWidth)
    painted_ = WrappedLines{textWidth, wrapText(text_, textWidth, measure())};
  return painted_->lines;
}

QSize WrapLabel::sizeHint() const {
  if (width() > 0) return {0, heightForWidth(width())};
  // Before the first layout there is no width to wrap at: the unwrapped lines are the estimate,
  // where a guess of one pixel would measure the text character by character.
  auto lines = static_cast<int>(std::count(text_.begin(), text_.end(), '\n')) + 1;
  return {0, lines * lineSpacing()};
}

QSize WrapLabel::minimumSizeHint() const { return sizeHint(); }

void WrapLabel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Every line in the label's direction, also one without a letter of its own.
  painter.setLayoutDirection(layoutDirection());
  painter.setPen(palette().color(QPalette::WindowText));
  // Only the lines in the damaged band: a huge label is mostly outside the viewport.
  const auto& lines = paintedLines();
  int spacing = lineSpacing();
  auto first = static_cast<size_t>(std::max(0, event->rect().top() / spacing));
  auto end = std::min(lines.size(), static_cast<size_t>(std::max(0, event->rect().bottom() / spacing + 1)));
  QRect area = alignmentArea(*this, contentsRect());
  for (size_t i = first; i < end; ++i)
    painter.drawText(QRect(area.left(), static_cast<int>(i) * spacing, area.width(), spacing),
                     Qt::AlignLeading | Qt::AlignTop, QString::fromStdString(lines[i]));
}

}  // namespace sunmere::toolkit
