#include "toolkit/qt_widgets.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "toolkit/word_wrap.h"

namespace sunmere::toolkit {

WrapLabel::WrapLabel(const QString& text) : text_(text.toStdString()) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text);
}

namespace {
constexpr size_t kMaxRememberedAdvances = 1 << 16;
}  // namespace

QStringList WrapLabel::linesFor(int width) const {
  if (cachedFont_ != font()) {
    cachedFont_ = font();
    cachedWidth_ = -1;
    advances_.clear();
  }
  // Layouts ask for the height at the same width many times over.
  if (cachedWidth_ == width) return cachedLines_;
  QFontMetricsF metrics(font());
  // Other widths measure the same pieces again (they alternate, with and without a scroll bar),
  // and shaping text is the costly part.
  // Each width measures new pieces: a label dragged through many widths would keep them all.
  if (advances_.size() > kMaxRememberedAdvances) advances_.clear();
  auto measure = [&](std::string_view piece) {
    uint64_t key = static_cast<uint64_t>(piece.data() - text_.data()) << 32 | piece.size();
    auto [known, added] = advances_.try_emplace(key, 0.0);
    if (added) {
      known->second =
          metrics.horizontalAdvance(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
    }
    return known->second;
  };
  QStringList lines;
  for (const auto& line : wrapText(text_, width, measure)) lines << QString::fromStdString(line);
  cachedWidth_ = width;
  cachedLines_ = lines;
  return lines;
}

int WrapLabel::heightForWidth(int width) const {
  QFontMetrics metrics(font());
  return static_cast<int>(linesFor(width).size()) * metrics.lineSpacing();
}

QSize WrapLabel::sizeHint() const {
  if (width() > 0) return {0, heightForWidth(width())};
  // Before the first layout there is no width to wrap at: the unwrapped lines are the estimate,
  // where a guess of one pixel would measure the text character by character.
  auto lines = static_cast<int>(std::count(text_.begin(), text_.end(), '\n')) + 1;
  return {0, lines * QFontMetrics(font()).lineSpacing()};
}

QSize WrapLabel::minimumSizeHint() const { return sizeHint(); }

void WrapLabel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  QFontMetrics metrics(font());
  // Only the lines in the damaged band: a huge label is mostly outside the viewport.
  QStringList lines = linesFor(width());
  int spacing = std::max(1, metrics.lineSpacing());
  qsizetype first = std::max(0, event->rect().top() / spacing);
  qsizetype last = std::min<qsizetype>(lines.size() - 1, event->rect().bottom() / spacing);
  for (qsizetype i = first; i <= last; ++i)
    painter.drawText(0, metrics.ascent() + static_cast<int>(i) * spacing, lines[i]);
}

LinkLabel::LinkLabel(const QString& text, bool hasTarget, std::function<void()> onTap)
    : text_(text), onTap_(std::move(onTap)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setFocusPolicy(Qt::StrongFocus);
  setForegroundRole(QPalette::Link);
  setMouseTracking(hasTarget);
  setAccessibleName(text);
}

namespace {
constexpr int kLinkTextFlags = Qt::AlignLeading | Qt::AlignVCenter;
}  // namespace

QSize LinkLabel::textSize() const {
  // Layouts, paints and pointer moves all ask; measuring means shaping the text.
  if (!measuredFont_ || *measuredFont_ != font()) {
    measuredFont_ = font();
    textSize_ = fontMetrics().boundingRect(QRect(), kLinkTextFlags, text_).size();
  }
  return textSize_;
}

QSize LinkLabel::sizeHint() const { return textSize().grownBy(contentsMargins()); }

QRect LinkLabel::textRect() const {
  return QStyle::alignedRect(layoutDirection(), Qt::Alignment(kLinkTextFlags), textSize(), contentsRect());
}

bool LinkLabel::isOnText(QPointF point) const { return textRect().contains(point.toPoint()); }

void LinkLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), kLinkTextFlags, palette(), isEnabled(), text_, foregroundRole());
  if (!hasFocus()) return;
  // The style's own focus frame is too faint to find on a dark window.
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
      QWidget::keyPressEvent(event);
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
