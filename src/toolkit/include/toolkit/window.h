// A top-level window with its own event-dispatch thread for tap handlers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/widgets.h"

namespace sunmere::toolkit {

class WindowWidget;

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Size of the drawing area in device-independent units; asked before the first show.
  void resize(int width, int height);
  // `focus` (a button or link inside the content) holds the focus when the window opens; without
  // it the first control in keyboard order does.
  void setContent(WidgetPtr content, WidgetPtr focus = nullptr);
  // What screen readers say of the window after its title as it opens ("20 posts"); asked
  // before the first show.
  void setDescription(const std::string& description);
  // Both return at once; the GUI thread carries them out shortly afterwards. A window shown
  // again comes to the front.
  void show();
  void close();
  // Keys ("F1") that run the handler from any of the program's windows while this one is shown,
  // queued on this window's dispatch thread as a tap's handler is.
  void setKeysInEveryWindow(std::vector<std::string> keys, std::function<void()> handler);

  // GUI thread only.
  WindowWidget* widget() const;
  const Realization& realization() const { return realization_; }

 private:
  friend class App;
  Window(const std::string& title, std::function<void(Window*)> onClosed);

  Realization realization_;
  WindowWidget* widget_ = nullptr;
};

}  // namespace sunmere::toolkit
