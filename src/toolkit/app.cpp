#include "toolkit/app.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include "toolkit/display.h"
#include "toolkit/gui_thread.h"
#include "toolkit/qt_widgets.h"
#include "toolkit/storage_root.h"
#include "toolkit/theme.h"
#include "toolkit/window_widget.h"

namespace sunmere::toolkit {
namespace {

int qtArgc = 1;
char qtProgramName[] = "sunmere";
char* qtArgv[] = {qtProgramName, nullptr};

// Looking the icon up in the icon themes costs more than the rest of start-up together: it
// waits until something has been painted, so the first window is not held up by it.
class IconAfterFirstPaint : public QObject {
 public:
  explicit IconAfterFirstPaint(QString name) : name_(std::move(name)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !scheduled_) {
      scheduled_ = true;
      QTimer::singleShot(0, this, [this] {
        QApplication::setWindowIcon(QIcon::fromTheme(name_));
        qApp->removeEventFilter(this);
        deleteLater();
      });
    }
    return false;
  }

 private:
  QString name_;
  bool scheduled_ = false;
};

bool anyWindowShown() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible()) return true;
  return false;
}

}  // namespace

std::expected<std::shared_ptr<App>, std::string> App::create(const std::string& identifier) {
  if (!QApplication::instance()) {
    routeQtMessagesToLog();
    if (auto problem = findDisplayProblem()) return std::unexpected(*problem);
    new QApplication(qtArgc, qtArgv);  // lives until the process ends
    QApplication::setQuitOnLastWindowClosed(false);
    applyTheme(readThemeChoice(toolkitConfigPath()));
    installAccessibility();
  }
  // The launcher entry and the icon carry the identifier as their name.
  QGuiApplication::setDesktopFileName(QString::fromStdString(identifier));
  qApp->installEventFilter(new IconAfterFirstPaint(QString::fromStdString(identifier)));
  return std::shared_ptr<App>(new App(storageRootFor(userConfigDirectory(), identifier)));
}

App::App(std::string storageRoot)
    : storageRoot_(std::move(storageRoot)),
      preferences_(std::make_unique<Preferences>(storageRoot_)) {}

App::~App() = default;

std::shared_ptr<Window> App::newWindow(const std::string& title) {
  std::shared_ptr<Window> window(new Window(title, [this](Window* closed) {
    forgetClosedWindow(closed);
    if (!anyWindowShown()) QCoreApplication::exit(0);
  }));
  std::lock_guard lock(windowsMutex_);
  windows_.push_back(window);
  return window;
}

void App::forgetClosedWindow(const Window* window) {
  std::lock_guard lock(windowsMutex_);
  std::erase_if(windows_, [window](const auto& held) { return held.get() == window; });
}

void App::run() { QApplication::exec(); }

void App::quit() {
  QCoreApplication::quit();
  preferences_->close();
}

}  // namespace sunmere::toolkit
