// Which QWidget a toolkit widget was realized as.
#pragma once

#include <QWidget>

namespace sunmere::toolkit {

class Widget;

// Marks a QWidget as the realization of a toolkit widget, so that the toolkit widget can name
// it later (the control that takes the first focus).
void markRealized(QWidget* realized, const Widget* from);
// The QWidget realized from `from` at or under root; null when there is none.
QWidget* findRealized(QWidget* root, const Widget* from);

}  // namespace sunmere::toolkit
