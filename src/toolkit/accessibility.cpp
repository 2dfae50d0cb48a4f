#include "toolkit/details/accessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QCoreApplication>

#include "toolkit/details/link_label.h"
#include "toolkit/details/popup_panel.h"
#include "toolkit/details/window_widget.h"
#include "toolkit/details/wrap_label.h"

namespace sunmere::toolkit {

class LinkAccessible : public QAccessibleWidget {
 public:
  explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}
  QString text(QAccessible::Text kind) const override {
    auto* link = static_cast<LinkLabel*>(widget());
    if (kind == QAccessible::Name) return link->text();
    if (kind == QAccessible::Description) return link->accessibleDescription();
    return QAccessibleWidget::text(kind);
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction()) static_cast<LinkLabel*>(widget())->onTap_();
  }
};

class WrapLabelAccessible : public QAccessibleWidget {
 public:
  explicit WrapLabelAccessible(WrapLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return widget()->accessibleName();
    return QAccessibleWidget::text(kind);
  }
};

class PopUpPanelAccessible : public QAccessibleWidget {
 public:
  explicit PopUpPanelAccessible(PopUpPanel* panel) : QAccessibleWidget(panel, QAccessible::Dialog) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.modal = true;
    return state;
  }
};

// A plain top-level QWidget reads as a "filler"; a window is a frame, named by its title.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(WindowWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.busy = static_cast<WindowWidget*>(widget())->showsBusy();
    return state;
  }
};

// Qt names the application by its identifier, which is also the X11 window class and the
// Wayland app id and so must stay as it is.
class NamedApplicationAccessible : public QAccessibleApplication {
 public:
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return name();
    return QAccessibleApplication::text(kind);
  }
  static QString& name() {
    static QString held;
    return held;
  }
};

void installAccessibility(const QString& applicationName) {
  NamedApplicationAccessible::name() = applicationName;
  // The toolkit's widgets carry no meta-object of their own, so the class name cannot tell them.
  QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
    if (object == QCoreApplication::instance()) return new NamedApplicationAccessible;
    if (auto* link = dynamic_cast<LinkLabel*>(object)) return new LinkAccessible(link);
    if (auto* label = dynamic_cast<WrapLabel*>(object)) return new WrapLabelAccessible(label);
    if (auto* window = dynamic_cast<WindowWidget*>(object)) return new WindowAccessible(window);
    if (auto* panel = dynamic_cast<PopUpPanel*>(object)) return new PopUpPanelAccessible(panel);
    return nullptr;
  });
}

}  // namespace sunmere::toolkit
