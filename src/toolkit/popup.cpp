#include "toolkit/popup.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "toolkit/details/gui_thread.h"
#include "toolkit/details/popup_panel.h"
#include "toolkit/details/window_widget.h"

namespace sunmere::toolkit {

class PopUpOverlay : public QWidget {
 public:
  PopUpOverlay(WindowWidget* window, QWidget* content) : QWidget(window), window_(window) {
    auto* panel = new PopUpPanel(content);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 0, Qt::AlignCenter);
    window->installEventFilter(this);
  }

  void showOver() {
    setGeometry(window_->rect());
    // Disabling the content below moves the focus away; it goes back when the pop-up hides.
    if (!opener_) opener_ = window_->focusWidget();
    // The covered content takes no pointer or keyboard input, so focus stays in the panel.
    if (window_->content()) window_->content()->setEnabled(false);
    show();
    raise();
    focusNextPrevChild(true);
  }

  void hideAway() {
    if (window_ && window_->content()) window_->content()->setEnabled(true);
    if (opener_ && opener_->isEnabled()) opener_->setFocus(Qt::PopupFocusReason);
    deleteLater();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Compared as the parent it is: while the window is destroyed, its events still pass here,
    // and it is a WindowWidget no more.
    if (event->type() == QEvent::Resize && watched == parentWidget()) setGeometry(parentWidget()->rect());
    return false;
  }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 140)); }
  // Taps outside the panel stop here.
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}

 private:
  QPointer<WindowWidget> window_;
  QPointer<QWidget> opener_;
};

// Made on the GUI thread at the first show.
struct PopUpState {
  QPointer<PopUpOverlay> overlay;
};

ModalPopUp::ModalPopUp(WidgetPtr content, std::shared_ptr<Window> over)
    : content_(std::move(content)), window_(std::move(over)), state_(std::make_shared<PopUpState>()) {}

void ModalPopUp::show() {
  postToGui([content = content_, window = window_, state = state_] {
    WindowWidget* widget = window->widget();
    if (!widget) return;
    if (!state->overlay) state->overlay = new PopUpOverlay(widget, content->realize(window->realization()));
    state->overlay->showOver();
  });
}

void ModalPopUp::hide() {
  postToGui([state = state_] {
    if (state->overlay) state->overlay->hideAway();
  });
}

}  // namespace sunmere::toolkit
