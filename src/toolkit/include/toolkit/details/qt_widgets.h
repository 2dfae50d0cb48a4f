// Qt widgets behind the toolkit's labels and links.
#pragma once

#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/details/text_advances.h"
#include "toolkit/details/word_wrap.h"

namespace sunmere::toolkit {

class Widget;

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
  // Line counts of the last widths asked for, the newest last; the lines of the painted width.
  mutable std::vector<std::pair<int, qsizetype>> lineCounts_;
  mutable std::optional<WrappedLines> painted_;
};

// A push button that Enter and Return press too, not only Space. It draws the toolkit's focus
// frame in place of the style's.
class TapButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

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
  void showMenu(QPoint at);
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
};

// The panel of a modal pop-up; screen readers see a modal dialog named by its content. Its
// outline stands out from the shade around it.
class PopUpPanel : public QWidget {
 public:
  explicit PopUpPanel(QWidget* content);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Marks a QWidget as the realization of a toolkit widget, so that the toolkit widget can name
// it later (the control that takes the first focus).
void markRealized(QWidget* realized, const Widget* from);
// The QWidget realized from `from` at or under root; null when there is none.
QWidget* findRealized(QWidget* root, const Widget* from);

// Screen readers see the application by its name (not its identifier), a link as a link and a
// wrapped label as static text. Installed once with the application.
void installAccessibility(const QString& applicationName);

}  // namespace sunmere::toolkit
