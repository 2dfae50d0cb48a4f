/*
 * Ties a QWidget to a toolkit Widget by keeping the latter's address in a dynamic property, then
 * finds it again by comparing addresses across a widget tree.
 */
#include "toolkit/details/realized_widget.h"

#include <QVariant>

namespace sunmere::toolkit {

namespace {
constexpr const char* kRealizedFrom = "sunmereRealizedFrom";
}  // namespace

void markRealized(QWidget* realized, const Widget* from) {
  realized->setProperty(kRealizedFrom, QVariant::fromValue(reinterpret_cast<quintptr>(from)));
}

QWidget* findRealized(QWidget* root, const Widget* from) {
  QVariant wanted = QVariant::fromValue(reinterpret_cast<quintptr>(from));
  if (root->property(kRealizedFrom) == wanted) return root;
  // The search covers all descendants, not just direct children.
  for (QWidget* child : root->findChildren<QWidget*>())
    if (child->property(kRealizedFrom) == wanted) return child;
  return nullptr;
}

}  // namespace sunmere::toolkit
