#include "toolkit/details/tap_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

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

void TapButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace sunmere::toolkit
