/*
 * Shares text direction, alignment and the focus outline between widgets: takeDirectionFrom sets a
 * widget's direction from its text, and alignmentArea reads that direction back when the widget
 * paints.
 */
#include "toolkit/details/widget_style.h"

#include <QAbstractScrollArea>
#include <algorithm>

namespace sunmere::toolkit {

void takeDirectionFrom(QWidget* widget, const QString& text) {
  widget->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

QRect alignmentArea(const QWidget& widget, QRect contents) {
  if (!widget.isRightToLeft()) return contents;
  for (const QWidget* above = widget.parentWidget(); above; above = above->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(above);
    if (!area || !area->viewport()->isAncestorOf(&widget)) continue;
    const QWidget* viewport = area->viewport();
    // The viewport's last column in the widget's own coordinates: a viewport 200 pixels wide over
    // a widget scrolled by 50 gives 249, less the inset.
    int seenRight = widget.mapFrom(viewport, QPoint(viewport->width() - 1, 0)).x() - kTextInset;
    contents.setRight(std::clamp(seenRight, contents.left(), contents.right()));
    break;
  }
  return contents;
}

void drawFocusFrame(QPainter& painter, const QWidget& widget, const QRect& around) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(widget.palette().color(QPalette::Highlight), kFocusFrameWidth));
  // The pen straddles its path, so half its width keeps the stroke inside `around`.
  double inset = kFocusFrameWidth / 2.0;
  painter.drawRoundedRect(QRectF(around).adjusted(inset, inset, -inset, -inset), 3, 3);
  painter.restore();
}

}  // namespace sunmere::toolkit
