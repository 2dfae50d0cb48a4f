#include "toolkit/details/tap_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "toolkit/details/atspi_state.h"
#include "toolkit/details/widget_style.h"

namespace sunmere::toolkit {

void TapButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.state &= ~QStyle::State_HasFocus;
  style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
  if (hasFocus()) drawFocusFrame(painter, *this, rect());
}

void TapButton::tapQueued() {
  if (tapsUnfinished_++ > 0 || descriptionWhileRunning_.isEmpty()) return;
  setAccessibleDescription(descriptionWhileRunning_);
  announceDescription(this, descriptionWhileRunning_);
}

void TapButton::tapFinished() {
  if (--tapsUnfinished_ > 0 || descriptionWhileRunning_.isEmpty()) return;
  // Back to the tooltip with Qt's event alone, which carries no text for Orca 43 to speak. That
  // suits: what the handlers opened speaks for itself, and the reader has mostly moved to it.
  setAccessibleDescription(QString());
}

void TapButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace sunmere::toolkit
