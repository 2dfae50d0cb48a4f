#include "toolkit/app.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "log/log.h"
#include "toolkit/details/accessibility.h"
#include "toolkit/details/display.h"
#include "toolkit/details/gui_thread.h"
#include "toolkit/details/qt_messages.h"
#include "toolkit/details/session_bus.h"
#include "toolkit/details/settings_watch.h"
#include "toolkit/details/storage_root.h"
#include "toolkit/details/theme.h"
#include "toolkit/details/window_widget.h"
#include "toolkit/process_setup.h"

namespace sunmere::toolkit {
namespace {

// Qt keeps the arguments for as long as it runs.
int qtArgc = 1;
char qtProgramName[] = "sunmere";
char qtPlatformOption[] = "-platform";
std::string qtPlatform;
char* qtArgv[] = {qtProgramName, nullptr, nullptr, nullptr};

// Runs work that can wait until something is on screen, where it would hold up the first
// window; once something has been painted, added work runs at the next turn of the loop.
class AfterFirstPaint : public QObject {
 public:
  static void add(std::function<void()> task) {
    static auto* watch = new AfterFirstPaint;  // lives as long as the application
    if (watch->painted_) {
      QTimer::singleShot(0, qApp, std::move(task));
      return;
    }
    if (watch->tasks_.empty()) qApp->installEventFilter(watch);
    watch->tasks_.push_back(std::move(task));
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      qApp->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] {
        for (auto& task : std::exchange(tasks_, {})) task();
      });
    }
    return false;
  }

 private:
  bool painted_ = false;
  std::vector<std::function<void()>> tasks_;
};

// A quit signal ends the event loop the way closing the last window does. It comes on the
// signal thread; the loop takes the quit when it next turns.
void quitOnSignal(int signal) {
  const char* name = sigabbrev_np(signal);
  SM_LOG("Quitting on signal", std::string("SIG") + (name ? name : "?"));
  postToGui([] { QCoreApplication::exit(0); });
}

// A picture as the build decodes it (tools/icon_pixels.cpp): its width and height, then its
// premultiplied ARGB32 pixels. Null for anything else. The pixels are compiled in uncompressed
// and read where they are: a copy would be private memory for the whole run.
QPixmap decodedPicture(const QString& path) {
  QResource resource(path);
  if (resource.compressionAlgorithm() != QResource::NoCompression || !resource.data()) return {};
  const uchar* data = resource.data();
  quint32 size[2];
  if (resource.size() < static_cast<qint64>(sizeof size)) return {};
  std::memcpy(size, data, sizeof size);
  constexpr quint32 kLargest = 1024;
  if (size[0] == 0 || size[1] == 0 || size[0] > kLargest || size[1] > kLargest ||
      sizeof size + size_t{size[0]} * size[1] * 4 != static_cast<size_t>(resource.size()))
    return {};
  const uchar* pixels = data + sizeof size;
  QImage picture(pixels, static_cast<int>(size[0]), static_cast<int>(size[1]), QImage::Format_ARGB32_Premultiplied);
  // A picture reads its pixels a whole word at a time.
  if (reinterpret_cast<quintptr>(pixels) % alignof(quint32) != 0) picture = picture.copy();
  return QPixmap::fromImage(std::move(picture));
}

// The sizes the program carries under :/icons/NAME/: the pictures its launcher entry names.
QIcon bundledIcon(const QString& name) {
  QIcon icon;
  QDirIterator files(":/icons/" + name);
  while (files.hasNext()) {
    QPixmap picture = decodedPicture(files.next());
    if (!picture.isNull()) icon.addPixmap(picture);
  }
  return icon;
}

bool anyWindowShown() {
  return std::ranges::any_of(QApplication::topLevelWidgets(),
                             [](const QWidget* widget) { return widget->isVisible(); });
}

}  // namespace

std::expected<std::shared_ptr<App>, std::string> App::create(const std::string& identifier, const std::string& name) {
  if (!QApplication::instance()) {
    routeQtMessagesToLog();
    auto platform = chooseDisplayPlatform();
    if (!platform) return std::unexpected(platform.error());
    keepAwayUnansweringBuses();
    // Chosen here rather than by Qt, which would not check that the display answers first.
    if (!platform->empty()) {
      qtPlatform = *platform;
      qtArgv[qtArgc++] = qtPlatformOption;
      qtArgv[qtArgc++] = qtPlatform.data();
    }
    new QApplication(qtArgc, qtArgv);  // lives until the process ends
    QApplication::setQuitOnLastWindowClosed(false);
    applyTheme(readThemeSettings(toolkitConfigPath()));
    installAccessibility(QString::fromStdString(name));
    setQuitHandler(quitOnSignal);
  }
  // The launcher entry and the icon carry the identifier as their name; so do the X11 window
  // class and the Wayland app id, which docks match against the launcher entry.
  QCoreApplication::setApplicationName(QString::fromStdString(identifier));
  QGuiApplication::setDesktopFileName(QString::fromStdString(identifier));
  // The program's own icon comes from its resources; the icon themes are searched (which costs
  // more than the rest of start-up together) only for a program that carries none.
  AfterFirstPaint::add([name = QString::fromStdString(identifier)] {
    QIcon own = bundledIcon(name);
    QApplication::setWindowIcon(own.isNull() ? QIcon::fromTheme(name) : own);
  });
  return std::shared_ptr<App>(new App(storageRootFor(userConfigDirectory(), identifier)));
}

App::App(std::string storageRoot)
    : storageRoot_(std::move(storageRoot)),
      preferences_(std::make_unique<Preferences>(storageRoot_)),
      settingsWatch_(new SettingsWatch(toolkitConfigPath())) {}

App::~App() {
  if (settingsWatch_) settingsWatch_->deleteLater();
}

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

void App::afterFirstPaint(std::function<void()> task) {
  postToGui([task = std::move(task)]() mutable { AfterFirstPaint::add(std::move(task)); });
}

void App::run() { QApplication::exec(); }

void App::quit() {
  QCoreApplication::quit();
  delete std::exchange(settingsWatch_, nullptr);
  preferences_->close();
}

}  // namespace sunmere::toolkit
