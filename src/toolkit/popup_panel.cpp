#include "toolkit/details/popup_panel.h"

#include <QPainter>
#include <QVBoxLayout>

namespace sunmere::toolkit {

namespace {
constexpr int kPanelOutlineWidth = 2;
// The style's own margin of a layout, inside the outline.
constexpr int kPanelMargin = 9 + kPanelOutlineWidth;
}  // namespace

PopUpPanel::PopUpPanel(QWidget* content) {
  setAccessibleName(content->accessibleName());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
  layout->addWidget(content);
}

void PopUpPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  // Halfway between the window and its text: against the shade a dark panel's own colour is
  // barely different (1.2:1), its outline is more than 3:1; a light panel's colour already is.
  QColor window = palette().color(QPalette::Window);
  QColor text = palette().color(QPalette::WindowText);
  QColor outline((window.red() + text.red()) / 2, (window.green() + text.green()) / 2,
                 (window.blue() + text.blue()) / 2);
  double inset = kPanelOutlineWidth / 2.0;
  painter.setPen(QPen(outline, kPanelOutlineWidth));
  painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

}  // namespace sunmere::toolkit
