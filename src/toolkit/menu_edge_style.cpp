/*
 * Draws menus in the Fusion style with a one-pixel outline that stands out from the colours around
 * it. The outline colour is worked out from the option's palette at each paint, so a palette
 * change needs no reset here. One style object is shared by its callers and belongs to the
 * application.
 */
#include "toolkit/details/menu_edge_style.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace sunmere::toolkit {
namespace {

constexpr double kEdgeContrast = 3.0;

double relativeLuminance(const QColor& colour) {
  auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The lighter colour goes on top, so argument order does not matter; 0.05 keeps the divisor above
// zero for black.
double contrast(const QColor& a, const QColor& b) {
  double first = relativeLuminance(a);
  double second = relativeLuminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor mixed(const QColor& from, const QColor& to, double share) {
  auto channel = [share](double a, double b) { return a + (b - a) * share; };
  return QColor::fromRgbF(static_cast<float>(channel(from.redF(), to.redF())),
                          static_cast<float>(channel(from.greenF(), to.greenF())),
                          static_cast<float>(channel(from.blueF(), to.blueF())));
}

}  // namespace

// Takes the first step from window towards text that reaches the ratio against both backgrounds.
// With black text on white, step 8 gives about 2.85 and step 9 about 3.35, so step 9 wins. If no
// step does, the text colour is returned unchecked.
QColor menuEdgeColour(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Window);
  const QColor base = palette.color(QPalette::Base);
  const QColor text = palette.color(QPalette::WindowText);
  for (int step = 1; step < 20; ++step) {
    QColor edge = mixed(window, text, step / 20.0);
    if (contrast(edge, window) >= kEdgeContrast && contrast(edge, base) >= kEdgeContrast) return edge;
  }
  return text;
}

MenuEdgeStyle& menuEdgeStyle() {
  // Gone with the application that owned it.
  static QPointer<MenuEdgeStyle> style;
  if (!style) {
    style = new MenuEdgeStyle;
    style->setParent(QCoreApplication::instance());
  }
  return *style;
}

MenuEdgeStyle::MenuEdgeStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

void MenuEdgeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  QProxyStyle::drawPrimitive(element, option, painter, widget);
  if (element != PE_PanelMenu) return;
  painter->save();
  painter->setPen(menuEdgeColour(option->palette));
  painter->setBrush(Qt::NoBrush);
  // A one-pixel pen draws one pixel past the rectangle's width and height, hence the -1.
  painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
  painter->restore();
}

}  // namespace sunmere::toolkit
