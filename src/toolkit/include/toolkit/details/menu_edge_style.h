// The style of the toolkit's menus: Fusion, with an edge that stands out from what lies beneath.
#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>

namespace sunmere::toolkit {

// Fusion draws a menu panel's edge in a shade of the window colour, nearly the list's own colour in
// the dark theme, so a menu open over the list read as more of its text. Set on each menu alone:
// as the application's style it would stand between Fusion and every widget's painting.
class MenuEdgeStyle : public QProxyStyle {
 public:
  MenuEdgeStyle();
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

// The one instance, made at the first menu and owned by the application; GUI thread only.
MenuEdgeStyle& menuEdgeStyle();

// The window colour moved toward the text colour until it stands out at least 3:1 from both the
// window and the base colour, whatever colours a person chose.
QColor menuEdgeColour(const QPalette& palette);

}  // namespace sunmere::toolkit
