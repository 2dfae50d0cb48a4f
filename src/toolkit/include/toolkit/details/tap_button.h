// The toolkit's push button.
#pragma once

#include <QPushButton>

namespace sunmere::toolkit {

// A push button that Enter and Return press too, not only Space. It draws the toolkit's focus
// frame in place of the style's.
class TapButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  // Read in place of the tooltip from a tap until the handlers of it and of every tap queued
  // behind it have returned; a reader on the button hears it at the first tap.
  void setDescriptionWhileRunning(QString description) { descriptionWhileRunning_ = std::move(description); }
  // GUI thread: a tap was queued; a tap's handler returned.
  void tapQueued();
  void tapFinished();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString descriptionWhileRunning_;
  int tapsUnfinished_ = 0;
};

}  // namespace sunmere::toolkit
