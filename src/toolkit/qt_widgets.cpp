#include "toolkit/qt_widgets.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "toolkit/word_wrap.h"

namespace sunmere::toolkit {

WrapLabel::WrapLabel(const QString& text) : text_(text.toStdString()) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text);
}

QStringList WrapLabel::linesFor(int width) const {
  QFontMetricsF metrics(font());
  auto measure = [&](std::string_view piece) {
    return metrics.horizontalAdvance(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
  };
  QStringList lines;
  for (const auto& line : wrapText(text_, width, measure)) lines << QString::fromStdString(line);
  return lines;
}

int WrapLabel::heightForWidth(int width) const {
  QFontMetrics metrics(font());
  return static_cast<int>(linesFor(width).size()) * metrics.lineSpacing();
}

QSize WrapLabel::sizeHint() const { return {0, heightForWidth(width() > 0 ? width() : 1)}; }

QSize WrapLabel::minimumSizeHint() const { return sizeHint(); }

void WrapLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  QFontMetrics metrics(font());
  int y = metrics.ascent();
  for (const QString& line : linesFor(width())) {
    painter.drawText(0, y, line);
    y += metrics.lineSpacing();
  }
}

LinkLabel::LinkLabel(const QString& text, bool hasTarget, std::function<void()> onTap)
    : QLabel(text), onTap_(std::move(onTap)), hasTarget_(hasTarget) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  setFocusPolicy(Qt::StrongFocus);
  setForegroundRole(QPalette::Link);
  setMouseTracking(hasTarget);
  setAccessibleName(text);
}

bool LinkLabel::isOnText(QPointF point) const {
  QRect area = contentsRect();
  QRect text = fontMetrics().boundingRect(area, static_cast<int>(alignment()), this->text());
  return text.contains(point.toPoint());
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton && isOnText(event->position());
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  bool tapped = pressed_ && event->button() == Qt::LeftButton && isOnText(event->position());
  pressed_ = false;
  if (tapped) onTap_();
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) {
  if (isOnText(event->position())) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      onTap_();
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

}  // namespace sunmere::toolkit
