#include "toolkit/qt_widgets.h"

#include <QAccessibleWidget>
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
  // Layouts ask for the height at the same width many times over.
  if (cachedWidth_ == width && cachedFont_ == font()) return cachedLines_;
  QFontMetricsF metrics(font());
  auto measure = [&](std::string_view piece) {
    return metrics.horizontalAdvance(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
  };
  QStringList lines;
  for (const auto& line : wrapText(text_, width, measure)) lines << QString::fromStdString(line);
  cachedWidth_ = width;
  cachedFont_ = font();
  cachedLines_ = lines;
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
    : onTap_(std::move(onTap)) {
  // The text is set only now: set in QLabel's constructor it would make accessibility cache
  // a plain label's interface for this object before it is a link.
  setTextFormat(Qt::PlainText);
  setText(text);
  setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  setFocusPolicy(Qt::StrongFocus);
  setForegroundRole(QPalette::Link);
  setMouseTracking(hasTarget);
  setAccessibleName(text);
}

QRect LinkLabel::textRect() const {
  return fontMetrics().boundingRect(contentsRect(), static_cast<int>(alignment()), text());
}

bool LinkLabel::isOnText(QPointF point) const { return textRect().contains(point.toPoint()); }

void LinkLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  // The style's own focus frame is too faint to find on a dark window.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
  painter.drawRoundedRect(QRectF(textRect()).adjusted(-1.5, 0.5, 1.5, -0.5), 3, 3);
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

void TapButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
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

class LinkAccessible : public QAccessibleWidget {
 public:
  explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {
  }
  QString text(QAccessible::Text kind) const override {
    auto* link = static_cast<LinkLabel*>(widget());
    if (kind == QAccessible::Name) return link->text();
    if (kind == QAccessible::Description) return link->accessibleDescription();
    return QAccessibleWidget::text(kind);
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction()) static_cast<LinkLabel*>(widget())->onTap_();
  }
};

class WrapLabelAccessible : public QAccessibleWidget {
 public:
  explicit WrapLabelAccessible(WrapLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return widget()->accessibleName();
    return QAccessibleWidget::text(kind);
  }
};

void installAccessibility() {
  // The toolkit's widgets carry no meta-object of their own, so the class name cannot tell them.
  QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
    if (auto* link = dynamic_cast<LinkLabel*>(object)) return new LinkAccessible(link);
    if (auto* label = dynamic_cast<WrapLabel*>(object)) return new WrapLabelAccessible(label);
    return nullptr;
  });
}

}  // namespace sunmere::toolkit
