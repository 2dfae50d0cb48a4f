// The application: windows, the event loop, the per-user storage root.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/preferences.h"
#include "toolkit/window.h"

namespace sunmere::toolkit {

class SettingsWatch;

class App {
 public:
  // Main thread. The first call starts the GUI; it fails with a text when no display can be used.
  // `name` is what people read: screen readers announce the application by it.
  static std::expected<std::shared_ptr<App>, std::string> create(const std::string& identifier,
                                                                 const std::string& name);
  ~App();

  const std::string& storageRootPath() const { return storageRoot_; }
  Preferences& preferences() { return *preferences_; }

  // Any thread; from a worker it waits until the GUI thread has made the window.
  std::shared_ptr<Window> newWindow(const std::string& title);

  // Any thread; the task runs on the GUI thread once the first window has been painted.
  void afterFirstPaint(std::function<void()> task);

  // Runs the event loop until, after a window has closed, no shown window remains.
  void run();
  // Main thread. Stops the toolkit's watching of its settings and of the preferences; a
  // preference change still waiting is written first.
  void quit();

 private:
  explicit App(std::string storageRoot);
  void forgetClosedWindow(const Window* window);

  std::string storageRoot_;
  std::unique_ptr<Preferences> preferences_;
  SettingsWatch* settingsWatch_;  // a GUI-thread object, deleted there
  std::mutex windowsMutex_;
  std::vector<std::shared_ptr<Window>> windows_;  // held until they close
};

}  // namespace sunmere::toolkit
