// What the toolkit's own widgets draw alike: their focus frame, the inset of their text, and
// the direction their text reads in.
#pragma once

#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>

namespace sunmere::toolkit {

inline constexpr int kFocusFrameWidth = 2;
// A link's text starts this far in, leaving room for its focus frame; wrapped text starts there
// too, so a title and the lines beneath it line up.
inline constexpr int kTextInset = kFocusFrameWidth + 1;

// A label's own text sets its direction (its first strong character), whatever the rest of the
// window reads as: a Hebrew title is right to left and aligned right in an English window.
void takeDirectionFrom(QWidget* widget, const QString& text);

// Where a label's text aligns: its contents, and for right-to-left text no further right than
// the edge of the scroll area's viewport it is seen through, so that a title aligned right is in
// view though a longer one widened the list.
QRect alignmentArea(const QWidget& widget, QRect contents);

// 2 px in the highlight colour, crisp on the pixel grid, drawn however the focus came (the
// style's shows only after a key moved it, so a window's first focus went unseen).
void drawFocusFrame(QPainter& painter, const QWidget& widget, const QRect& around);

}  // namespace sunmere::toolkit
