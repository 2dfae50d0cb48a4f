// Qt widgets behind the toolkit's labels and links.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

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
  QStringList linesFor(int width) const;
  std::string text_;
  mutable int cachedWidth_ = -1;
  mutable QFont cachedFont_;
  mutable QStringList cachedLines_;
};

// A push button that Enter and Return press too, not only Space.
class TapButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Plain one-line text styled as a link; pointer and keyboard taps call onTap.
class LinkLabel : public QLabel {
 public:
  LinkLabel(const QString& text, bool hasTarget, std::function<void()> onTap);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class LinkAccessible;
  QRect textRect() const;
  // The row is as wide as the list; only the title itself is a link.
  bool isOnText(QPointF point) const;

  std::function<void()> onTap_;
  bool pressed_ = false;
};

// Screen readers see a link as a link (its target as the description) and a wrapped label
// as static text. Installed once with the application.
void installAccessibility();

}  // namespace sunmere::toolkit
