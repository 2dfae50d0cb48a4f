// The toolkit's style: Fusion, with a menu's edge that stands out from what lies beneath it.
#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>

namespace sunmere::toolkit {

// Fusion draws a menu panel's edge in a shade of the window colour, nearly the list's own colour in
// the dark theme, so a menu open over the list read as more of its text.
class MenuEdgeStyle : public QProxyStyle {
 public:
  MenuEdgeStyle();
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

// The window colour moved toward the text colour until it stands out at least 3:1 from both the
// window and the base colour, whatever colours a person chose.
QColor menuEdgeColour(const QPalette& palette);

}  // namespace sunmere::toolkit
