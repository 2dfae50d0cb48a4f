// The toolkit's push button.
#pragma once

#include <QPushButton>

namespace sunmere::toolkit {

// A push button that Enter and Return press too, not only Space. It draws the toolkit's focus
// frame in place of the style's.
class TapButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace sunmere::toolkit
