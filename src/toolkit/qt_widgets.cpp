#include "toolkit/details/qt_widgets.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "toolkit/details/window_widget.h"

namespace sunmere::toolkit {

namespace {

// A label's own text sets its direction (its first strong character), whatever the rest of the
// window reads as: a Hebrew title is right to left and aligned right in an English window.
void takeDirectionFrom(QWidget* widget, const QString& text) {
  widget->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

constexpr int kFocusFrameWidth = 2;
// A link's text starts this far in, leaving room for its focus frame; wrapped text starts there
// too, so a title and the lines beneath it line up.
constexpr int kTextInset = kFocusFrameWidth + 1;

}  // namespace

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
}

TextMeasure WrapLabel::measure() const {
  return [&advances = *advances_, text = text_.data()](std::string_view piece) {
    return advances.width(static_cast<size_t>(piece.data() - text), piece.size());
  };
}

int WrapLabel::heightForWidth(int width) const {
  int textWidth = std::max(1, width - contentsMargins().left() - contentsMargins().right());
  return static_cast<int>(lineCount(textWidth)) * QFontMetrics(font()).lineSpacing();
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
    painter.drawText(QRect(contentsRect().left(), static_cast<int>(i) * spacing, contentsRect().width(), spacing),
                     Qt::AlignLeading | Qt::AlignTop, QString::fromStdString(lines[i]));
}

namespace {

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

LinkLabel::LinkLabel(QString text, QString target, std::function<void()> onTap)
    : text_(std::move(text)), target_(std::move(target)), onTap_(std::move(onTap)) {
  // Room for the focus frame outside the line (descenders and underline included), and a pixel
  // between it and the first letter.
  setContentsMargins(kTextInset, kFocusFrameWidth, kTextInset, kFocusFrameWidth);
  takeDirectionFrom(this, text_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setFocusPolicy(Qt::StrongFocus);
  setForegroundRole(QPalette::Link);
  setMouseTracking(hasTarget());
  setAccessibleName(text_);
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

QRect LinkLabel::linkRect() const { return textRect().marginsAdded(contentsMargins()); }

bool LinkLabel::isOnText(QPointF point) const { return linkRect().contains(point.toPoint()); }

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
  if (hasFocus()) drawFocusFrame(painter, *this, linkRect());
}

void LinkLabel::setHovered(bool hovered) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  if (hovered) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  update();
}

namespace {
// The middle button opens a link as the left one does, as in a browser.
bool isOpeningButton(Qt::MouseButton button) { return button == Qt::LeftButton || button == Qt::MiddleButton; }
}  // namespace

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = isOpeningButton(event->button()) && isOnText(event->position()) ? event->button() : Qt::NoButton;
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  bool tapped = pressed_ == event->button() && isOnText(event->position());
  pressed_ = Qt::NoButton;
  if (tapped) onTap_();
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) { setHovered(hasTarget() && isOnText(event->position())); }

bool LinkLabel::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  if (hasTarget() && isOnText(help->pos())) {
    // As plain text on one line: rich text would break a long address at its slashes, so only
    // an address Qt would take for markup (never a written-back one) is escaped.
    QString shown = Qt::mightBeRichText(target_) ? Qt::convertFromPlainText(target_, Qt::WhiteSpaceNoWrap) : target_;
    QToolTip::showText(help->globalPos(), shown, this, linkRect());
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

void LinkLabel::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Mouse && !isOnText(event->pos())) {
    event->ignore();
    return;
  }
  // From the keyboard the menu opens beneath the title, not wherever the pointer rests.
  showMenu(event->reason() == QContextMenuEvent::Mouse ? event->pos() : linkRect().bottomLeft());
}

void LinkLabel::showMenu(QPoint at) {
  // Not exec(): a nested event loop would let the window close under the menu.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* open = menu->addAction("&Open Link", this, [this] { onTap_(); });
  QAction* copy = menu->addAction("&Copy Link Address", this, [this] { copyTarget(); });
  open->setEnabled(hasTarget());
  copy->setEnabled(hasTarget());
  menu->popup(mapToGlobal(at));
}

void LinkLabel::copyTarget() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(target_, QClipboard::Clipboard);
  if (clipboard->supportsSelection()) clipboard->setText(target_, QClipboard::Selection);
}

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
    case Qt::Key_F10:
      // The platform turns the Menu key into a context menu event; Shift+F10 is ours to turn.
      if (event->modifiers() == Qt::ShiftModifier) {
        showMenu(linkRect().bottomLeft());
        return;
      }
      break;
    default:
      if (walkLinks(*event)) return;
  }
  QWidget::keyPressEvent(event);
}

namespace {

// The window's links in keyboard order.
QList<LinkLabel*> linksOf(QWidget* window) {
  QList<LinkLabel*> links;
  for (QWidget* next = window->nextInFocusChain(); next != window; next = next->nextInFocusChain())
    if (auto* link = dynamic_cast<LinkLabel*>(next); link && link->isVisibleTo(window) && link->isEnabled())
      links.push_back(link);
  return links;
}

QScrollArea* scrollAreaAround(QWidget* widget) {
  for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(above); area && area->widget() && area->widget()->isAncestorOf(widget))
      return area;
  return nullptr;
}

// Where a link stands in its scroll area's viewport.
QRect placeInViewport(QWidget* link, QScrollArea* area) {
  return {link->mapTo(area->viewport(), QPoint(0, 0)), link->size()};
}

// After a page key: the link nearest to the height where the focus was, among those fully in
// view; null when none is.
LinkLabel* linkInViewNear(const QList<LinkLabel*>& links, QScrollArea* area, int y) {
  LinkLabel* nearest = nullptr;
  int distance = 0;
  for (LinkLabel* link : links) {
    QRect place = placeInViewport(link, area);
    if (!area->viewport()->rect().contains(place)) continue;
    int from = std::abs(place.center().y() - y);
    if (!nearest || from < distance) {
      nearest = link;
      distance = from;
    }
  }
  return nearest;
}

}  // namespace

bool LinkLabel::walkLinks(const QKeyEvent& event) {
  if (event.modifiers() & ~Qt::KeypadModifier) return false;
  QList<LinkLabel*> links = linksOf(window());
  qsizetype at = links.indexOf(this);
  if (at < 0) return false;
  LinkLabel* next = nullptr;
  switch (event.key()) {
    case Qt::Key_Down: next = links.value(at + 1, this); break;
    case Qt::Key_Up: next = at > 0 ? links[at - 1] : this; break;
    case Qt::Key_Home: next = links.front(); break;
    case Qt::Key_End: next = links.back(); break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
      QScrollArea* area = scrollAreaAround(this);
      if (!area) return false;
      bool down = event.key() == Qt::Key_PageDown;
      QScrollBar* bar = area->verticalScrollBar();
      int before = bar->value();
      int y = placeInViewport(this, area).center().y();
      bar->triggerAction(down ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
      // At the end of the list a page key goes on to its last (or first) link.
      if (bar->value() == before) next = down ? links.back() : links.front();
      else next = linkInViewNear(links, area, y);
      if (!next) next = this;
      break;
    }
    default: return false;
  }
  if (next != this) next->setFocus(Qt::OtherFocusReason);
  return true;
}

void LinkLabel::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The title, not the whole row.
  if (auto* area = dynamic_cast<ListScrollArea*>(scrollAreaAround(this))) area->showStartOf(this, linkRect());
}

void ListScrollArea::showStartOf(QWidget* widget, QRect part) {
  QRect start = part;
  start.setWidth(std::min(part.width(), viewport()->width()));
  if (widget->isRightToLeft()) start.moveRight(part.right());
  QPoint centre = widget->mapTo(this->widget(), start.center());
  // Margins rounded up: a rectangle's centre is rounded down.
  ensureVisible(centre.x(), centre.y(), start.width() / 2 + 1, start.height() / 2 + 1);
}

bool ListScrollArea::focusNextPrevChild(bool next) {
  // QScrollArea's own would then show the focused widget whole.
  if (!QWidget::focusNextPrevChild(next)) return false;  // NOLINT(bugprone-parent-virtual-call): skipped on purpose
  QWidget* focused = focusWidget();
  // A link has shown its title as it took the focus.
  if (focused && widget() && widget()->isAncestorOf(focused) && !dynamic_cast<LinkLabel*>(focused))
    showStartOf(focused, focused->rect());
  return true;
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

namespace {
constexpr int kPanelOutlineWidth = 2;
// The style's own margin of a layout, inside the outline.
constexpr int kPanelMargin = 9 + kPanelOutlineWidth;
}  // namespace

PopUpPanel::PopUpPanel(QWidget* content) {
  setAccessibleName(content->accessibleName());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
  layout->addWidget(content);
}

void PopUpPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  // Halfway between the window and its text: against the shade a dark panel's own colour is
  // barely different (1.2:1), its outline is more than 3:1; a light panel's colour already is.
  QColor window = palette().color(QPalette::Window);
  QColor text = palette().color(QPalette::WindowText);
  QColor outline((window.red() + text.red()) / 2, (window.green() + text.green()) / 2,
                 (window.blue() + text.blue()) / 2);
  double inset = kPanelOutlineWidth / 2.0;
  painter.setPen(QPen(outline, kPanelOutlineWidth));
  painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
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

// Qt names the application by its identifier, which is also the X11 window class and the
// Wayland app id and so must stay as it is.
class NamedApplicationAccessible : public QAccessibleApplication {
 public:
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return name();
    return QAccessibleApplication::text(kind);
  }
  static QString& name() {
    static QString held;
    return held;
  }
};

void installAccessibility(const QString& applicationName) {
  NamedApplicationAccessible::name() = applicationName;
  // The toolkit's widgets carry no meta-object of their own, so the class name cannot tell them.
  QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
    if (object == QCoreApplication::instance()) return new NamedApplicationAccessible;
    if (auto* link = dynamic_cast<LinkLabel*>(object)) return new LinkAccessible(link);
    if (auto* label = dynamic_cast<WrapLabel*>(object)) return new WrapLabelAccessible(label);
    if (auto* window = dynamic_cast<WindowWidget*>(object)) return new WindowAccessible(window);
    if (auto* panel = dynamic_cast<PopUpPanel*>(object)) return new PopUpPanelAccessible(panel);
    return nullptr;
  });
}

}  // namespace sunmere::toolkit
