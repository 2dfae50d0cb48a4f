// A link in a list of links, and the list's scroll area: the keys that walk the links and the
// scrolling that keeps the focused one in view.
#pragma once

#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>

namespace sunmere::toolkit {

// Plain one-line text styled as a link, underlined while hovered or focused; pointer and
// keyboard taps call onTap. Drawn by hand: a focusable QLabel keeps a whole text document per
// label, which made a list of links slow. `target` is the address a tap opens, empty for none:
// the tooltip shows it and the context menu copies it.
class LinkLabel : public QWidget {
 public:
  LinkLabel(QString text, QString target, std::function<void()> onTap);
  const QString& text() const { return text_; }
  const QString& target() const { return target_; }
  bool hasTarget() const { return !target_.isEmpty(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class LinkAccessible;
  void setHovered(bool hovered);
  QSize textSize() const;
  QRect textRect() const;
  // The title with room for its focus frame: what is a link, what the focus frame surrounds.
  QRect linkRect() const;
  // The row is as wide as the list; only the title (and its focus frame) is a link.
  bool isOnText(QPointF point) const;
  void showMenu(QPoint at, bool fromKeyboard);
  void copyTarget() const;
  // Arrow keys, Home, End and the page keys walk the window's links; false for other keys.
  bool walkLinks(const QKeyEvent& event);

  QString text_;
  QString target_;
  mutable std::optional<QFont> measuredFont_;
  mutable QSize textSize_;
  std::function<void()> onTap_;
  Qt::MouseButton pressed_ = Qt::NoButton;
  bool hovered_ = false;
};

// A scroll area that shows a focused control from its start: a row is as wide as the widest
// title, and showing it whole scrolled the list sideways to the row's middle.
class ListScrollArea : public QScrollArea {
 public:
  // Shows `part` (in `widget`'s coordinates) from its leading edge, as much as fits.
  void showStartOf(QWidget* widget, QRect part);

 protected:
  bool focusNextPrevChild(bool next) override;
  void scrollContentsBy(int dx, int dy) override;
};

}  // namespace sunmere::toolkit
