// A modal pop-up over a window's canvas: a translucent shadow over the whole window and
// the content centred on a panel. The window gets no input while it is shown.
#pragma once

#include <memory>

#include "toolkit/widgets.h"
#include "toolkit/window.h"

namespace sunmere::toolkit {

struct PopUpState;

class ModalPopUp {
 public:
  ModalPopUp(WidgetPtr content, std::shared_ptr<Window> over);
  // Both return at once and may be called from any thread.
  void show();
  void hide();

 private:
  WidgetPtr content_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<PopUpState> state_;
};

}  // namespace sunmere::toolkit
