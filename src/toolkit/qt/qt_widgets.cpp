#include "toolkit/qt/qt_widgets.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <algorithm>

#include "toolkit/qt/window_widget.h"

namespace sunmere::toolkit {

namespace {

// A label's own text sets its direction (its first strong character), whatever the rest of the
// window reads as: a Hebrew title is right to left and aligned right in an English window.
void takeDirectionFrom(QWidget* widget, const QString& text) {
  widget->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

}  // namespace

WrapLabel::WrapLabel(const QString& text) : text_(text.toStdString()) {
  takeDirectionFrom(this, text);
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
}

TextMeasure WrapLabel::measure() const {
  return [&advances = *advances_, text = text_.data()](std::string_view piece) {
    return advances.width(static_cast<size_t>(piece.data() - text), piece.size());
  };
}

int WrapLabel::heightForWidth(int width) const {
  return static_cast<int>(lineCount(width)) * QFontMetrics(font()).lineSpacing();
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
  if (!painted_ || painted_->width != width()) painted_ = WrappedLines{width(), wrapText(text_, width(), measure())};
  return painted_->lines;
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
  // Every line in the label's direction, also one without a letter of its own.
  painter.setLayoutDirection(layoutDirection());
  painter.setPen(palette().color(QPalette::WindowText));
  QFontMetrics metrics(font());
  // Only the lines in the damaged band: a huge label is mostly outside the viewport.
  const auto& lines = paintedLines();
  int spacing = std::max(1, metrics.lineSpacing());
  auto first = static_cast<size_t>(std::max(0, event->rect().top() / spacing));
  auto end = std::min(lines.size(), static_cast<size_t>(std::max(0, event->rect().bottom() / spacing + 1)));
  for (size_t i = first; i < end; ++i)
    painter.drawText(QRect(0, static_cast<int>(i) * spacing, width(), spacing), Qt::AlignLeading | Qt::AlignTop,
                     QString::fromStdString(lines[i]));
}

namespace {

constexpr int kFocusFrameWidth = 2;

// 2 px in the highlight colour, crisp on the pixel grid, drawn however the focus came (the
// style's shows only after a key moved it, so a window's first focus went unseen).
void drawFocusFrame(QPainter& painter, const QWidget& widget, const QRect& around) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(widget.palette().color(QPalette::Highlight), kFocusFrameWidth));
  double inset = kFocusFrameWidth / 2.0;
  painter.drawRoundedRect(QRectF(around).adjusted(inset, inset, -inset, -inset), 3, 3);
  painter.restore();
}

}  // namespace

LinkLabel::LinkLabel(const QString& text, bool hasTarget, std::function<void()> onTap)
    : text_(text), onTap_(std::move(onTap)), hasTarget_(hasTarget) {
  // Room for the focus frame outside the line (descenders and underline included), and a pixel
  // between it and the first letter.
  setContentsMargins(kFocusFrameWidth + 1, kFocusFrameWidth, kFocusFrameWidth + 1, kFocusFrameWidth);
  takeDirectionFrom(this, text);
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

bool LinkLabel::isOnText(QPointF point) const {
  return textRect().marginsAdded(contentsMargins()).contains(point.toPoint());
}

void LinkLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setLayoutDirection(layoutDirection());
  // Colour alone does not tell a link from text; the underline does, where the link is in play.
  if (hovered_ || hasFocus()) {
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
  }
  style()->drawItemText(&painter, contentsRect(), kLinkTextFlags, palette(), isEnabled(), text_, foregroundRole());
  if (hasFocus()) drawFocusFrame(painter, *this, textRect().marginsAdded(contentsMargins()));
}

void LinkLabel::setHovered(bool hovered) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  if (hovered) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  update();
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton && isOnText(event->position());
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  bool tapped = pressed_ && event->button() == Qt::LeftButton && isOnText(event->position());
  pressed_ = false;
  if (tapped) onTap_();
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) { setHovered(hasTarget_ && isOnText(event->position())); }

void LinkLabel::leaveEvent(QEvent*) { setHovered(false); }

void TapButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.state &= ~QStyle::State_HasFocus;
  style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
  if (hasFocus()) drawFocusFrame(painter, *this, rect());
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
    case Qt::Key_Space: onTap_(); return;
    default: QWidget::keyPressEvent(event);
  }
}

class LinkAccessible : public QAccessibleWidget {
 public:
  explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}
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

namespace {
constexpr const char* kRealizedFrom = "sunmereRealizedFrom";
}  // namespace

void markRealized(QWidget* realized, const Widget* from) {
  realized->setProperty(kRealizedFrom, QVariant::fromValue(reinterpret_cast<quintptr>(from)));
}

QWidget* findRealized(QWidget* root, const Widget* from) {
  QVariant wanted = QVariant::fromValue(reinterpret_cast<quintptr>(from));
  if (root->property(kRealizedFrom) == wanted) return root;
  for (QWidget* child : root->findChildren<QWidget*>())
    if (child->property(kRealizedFrom) == wanted) return child;
  return nullptr;
}

PopUpPanel::PopUpPanel(QWidget* content) {
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setAccessibleName(content->accessibleName());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(content);
}

class PopUpPanelAccessible : public QAccessibleWidget {
 public:
  explicit PopUpPanelAccessible(PopUpPanel* panel) : QAccessibleWidget(panel, QAccessible::Dialog) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.modal = true;
    return state;
  }
};

// A plain top-level QWidget reads as a "filler"; a window is a frame, named by its title.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(WindowWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.busy = static_cast<WindowWidget*>(widget())->showsBusy();
    return state;
  }
};

void installAccessibility() {
  // The toolkit's widgets carry no meta-object of their own, so the class name cannot tell them.
  QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
    if (auto* link = dynamic_cast<LinkLabel*>(object)) return new LinkAccessible(link);
    if (auto* label = dynamic_cast<WrapLabel*>(object)) return new WrapLabelAccessible(label);
    if (auto* window = dynamic_cast<WindowWidget*>(object)) return new WindowAccessible(window);
    if (auto* panel = dynamic_cast<PopUpPanel*>(object)) return new PopUpPanelAccessible(panel);
    return nullptr;
  });
}

}  // namespace sunmere::toolkit
