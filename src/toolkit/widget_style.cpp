#include "toolkit/details/widget_style.h"

namespace sunmere::toolkit {

void takeDirectionFrom(QWidget* widget, const QString& text) {
  widget->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

void drawFocusFrame(QPainter& painter, const QWidget& widget, const QRect& around) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(widget.palette().color(QPalette::Highlight), kFocusFrameWidth));
  double inset = kFocusFrameWidth / 2.0;
  painter.drawRoundedRect(QRectF(around).adjusted(inset, inset, -inset, -inset), 3, 3);
  painter.restore();
}

}  // namespace sunmere::toolkit
