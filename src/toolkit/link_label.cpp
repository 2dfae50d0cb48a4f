#include "toolkit/details/link_label.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>

#include "toolkit/details/menu_edge_style.h"
#include "toolkit/details/widget_style.h"

namespace sunmere::toolkit {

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
  return QStyle::alignedRect(layoutDirection(), Qt::Alignment(kLinkTextFlags), textSize(),
                             alignmentArea(*this, contentsRect()));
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
  style()->drawItemText(&painter, alignmentArea(*this, contentsRect()), kLinkTextFlags, palette(), isEnabled(), text_,
                        foregroundRole());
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
  if (event->reason() == QContextMenuEvent::Mouse) showMenu(event->pos(), false);
  else showMenu(linkRect().bottomLeft(), true);
}

void LinkLabel::showMenu(QPoint at, bool fromKeyboard) {
  // Not exec(): a nested event loop would let the window close under the menu.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyle(&menuEdgeStyle());
  QAction* open = menu->addAction("&Open Link", this, [this] { onTap_(); });
  QAction* copy = menu->addAction("&Copy Link Address", this, [this] { copyTarget(); });
  open->setEnabled(hasTarget());
  copy->setEnabled(hasTarget());
  menu->popup(mapToGlobal(at));
  // Opened from the keyboard, its first item is selected, so a screen reader says where the
  // focus went; a pointer chooses for itself.
  if (fromKeyboard && open->isEnabled()) menu->setActiveAction(open);
}

void LinkLabel::copyTarget() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(target_, QClipboard::Clipboard);
  if (clipboard->supportsSelection()) clipboard->setText(target_, QClipboard::Selection);
}

void LinkLabel::leaveEvent(QEvent*) { setHovered(false); }

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: onTap_(); return;
    case Qt::Key_F10:
      // The platform turns the Menu key into a context menu event; Shift+F10 is ours to turn.
      if (event->modifiers() == Qt::ShiftModifier) {
        showMenu(linkRect().bottomLeft(), true);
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
  // Home shows the top of the list, with what stands above the first title.
  if (event.key() == Qt::Key_Home)
    if (QScrollArea* area = scrollAreaAround(next))
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->minimum());
  return true;
}

namespace {

// The layout that holds the widget itself, searched from `layout` down.
QLayout* layoutHolding(QLayout* layout, const QWidget* widget) {
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == widget) return layout;
    if (QLayout* found = layoutHolding(item->layout(), widget)) return found;
  }
  return nullptr;
}

// The link's row, in its parent's coordinates: the link and the lines its layout holds with it
// (the author and comments beneath a title); the link alone when it stands in no row.
QRect rowAround(QWidget* link) {
  QRect row = link->geometry();
  QLayout* holding = link->parentWidget() ? layoutHolding(link->parentWidget()->layout(), link) : nullptr;
  if (!holding || holding == link->parentWidget()->layout()) return row;
  for (int i = 0; i < holding->count(); ++i)
    if (QWidget* line = holding->itemAt(i)->widget(); line && line->isVisible()) row |= line->geometry();
  return row;
}

}  // namespace

void LinkLabel::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Sideways the title from its start, not the whole row; up and down the whole row, as far as
  // it fits.
  auto* area = dynamic_cast<ListScrollArea*>(scrollAreaAround(this));
  if (!area) return;
  QRect shown = linkRect();
  QRect row = rowAround(this).translated(-pos());
  if (row.height() <= area->viewport()->height()) shown = QRect(shown.left(), row.top(), shown.width(), row.height());
  area->showStartOf(this, shown);
}

void ListScrollArea::scrollContentsBy(int dx, int dy) {
  // Right-to-left text aligns to the edge of what is seen: a sideways scroll moves that edge over
  // the rows, so they are drawn again where they now are rather than moved along with the list.
  if (dx == 0) return QScrollArea::scrollContentsBy(dx, dy);
  viewport()->setUpdatesEnabled(false);
  QScrollArea::scrollContentsBy(dx, dy);
  viewport()->setUpdatesEnabled(true);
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

}  // namespace sunmere::toolkit
