/*
 * Binds keys that work in whichever of the program's windows is active, for as long as the owner
 * widget lives.
 */
#include "toolkit/details/application_keys.h"

#include <QShortcut>

namespace sunmere::toolkit {

void addApplicationKeys(QWidget* owner, const std::vector<std::string>& keys, const std::function<void()>& pressed) {
  for (const auto& key : keys) {
    auto* shortcut = new QShortcut(QKeySequence(QString::fromStdString(key)), owner);
    shortcut->setContext(Qt::ApplicationShortcut);
    // Qt doesn't emit activated while two enabled shortcuts share a key.
    QObject::connect(shortcut, &QShortcut::activated, owner, pressed);
  }
}

}  // namespace sunmere::toolkit
