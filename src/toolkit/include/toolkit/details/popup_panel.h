// The panel a modal pop-up shows its content on.
#pragma once

#include <QWidget>

namespace sunmere::toolkit {

// The panel of a modal pop-up; screen readers see a modal dialog named by its content. Its
// outline stands out from the shade around it.
class PopUpPanel : public QWidget {
 public:
  explicit PopUpPanel(QWidget* content);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace sunmere::toolkit
