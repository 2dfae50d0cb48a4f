#include "toolkit/window.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <chrono>
#include <utility>

#include "toolkit/details/application_keys.h"
#include "toolkit/details/atspi_state.h"
#include "toolkit/details/dispatch_queue.h"
#include "toolkit/details/gui_thread.h"
#include "toolkit/details/realized_widget.h"
#include "toolkit/details/window_widget.h"

namespace sunmere::toolkit {

inline constexpr int kWindowMargin = 4;
inline constexpr std::chrono::milliseconds kBusyPointerDelay{150};

WindowWidget::WindowWidget(std::function<void()> onClosed)
    : onClosed_(std::move(onClosed)), layout_(new QVBoxLayout(this)), busyBar_(new QProgressBar(this)) {
  layout_->setContentsMargins(kWindowMargin, kWindowMargin, kWindowMargin, kWindowMargin);
  layout_->setSizeConstraint(QLayout::SetMinimumSize);
  // The same path as the window manager's close.
  auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
  QObject::connect(closeKey, &QShortcut::activated, this, &QWidget::close);
  // Quitting is closing every window: the program then ends as after the last one closed.
  auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  QObject::connect(quitKey, &QShortcut::activated, this, [] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* shown = dynamic_cast<WindowWidget*>(window); shown && shown->isVisible()) shown->close();
  });
  // A range of nothing: a bar that moves without a measure, as a wait of unknown length does.
  busyBar_->setRange(0, 0);
  busyBar_->setTextVisible(false);
  busyBar_->hide();
  busyDelay_.setSingleShot(true);
  busyDelay_.setInterval(kBusyPointerDelay);
  QObject::connect(&busyDelay_, &QTimer::timeout, this, [this] { showBusy(true); });
}

void WindowWidget::setBusy(bool busy) {
  if (busy) {
    busyDelay_.start();
  } else {
    busyDelay_.stop();
    showBusy(false);
  }
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  busyBar_->setGeometry(0, height() - kWindowMargin, width(), kWindowMargin);
}

void WindowWidget::showBusy(bool shown) {
  if (shown) setCursor(Qt::BusyCursor);
  else unsetCursor();
  busyBar_->setVisible(shown);
  if (shown) busyBar_->raise();
  if (shown == showsBusy_) return;
  showsBusy_ = shown;
  QAccessible::State changed;
  changed.busy = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
  announceBusyState(this, shown);
}

void WindowWidget::replaceContent(QWidget* content) {
  if (content_) content_->deleteLater();
  content_ = content;
  layout_->addWidget(content_);
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  event->accept();
  // A window closes once: a second close (the window manager's and a tap on "Close") may
  // arrive after the owner has let go of it.
  if (closed_) return;
  closed_ = true;
  hide();
  onClosed_();
}

Window::Window(const std::string& title, std::function<void(Window*)> onClosed) {
  // While a handler runs the window shows a busy pointer; it still takes taps, which queue.
  auto shown = std::make_shared<QPointer<WindowWidget>>();
  realization_.taps = DispatchQueue::start([shown](bool busy) {
    postToGui([shown, busy] {
      if (*shown) (*shown)->setBusy(busy);
    });
  });
  runOnGui([&] {
    widget_ = new WindowWidget([this, onClosed = std::move(onClosed)] {
      realization_.taps->stop();
      onClosed(this);
    });
    widget_->setWindowTitle(QString::fromStdString(title));
    *shown = widget_;
  });
}

Window::~Window() {
  realization_.taps->stop();
  if (widget_) widget_->deleteLater();
}

WindowWidget* Window::widget() const { return widget_; }

void Window::resize(int width, int height) {
  postToGui([widget = QPointer(widget_), width, height] {
    if (widget) widget->resize(width, height);
  });
}

void Window::setContent(WidgetPtr content, WidgetPtr focus) {
  postToGui([widget = QPointer(widget_), content = std::move(content), focus = std::move(focus), where = realization_] {
    if (!widget) return;
    QWidget* realized = content->realize(where);
    widget->replaceContent(realized);
    // Taken when the window becomes active, shown or not yet.
    if (QWidget* first = focus ? findRealized(realized, focus.get()) : nullptr) first->setFocus(Qt::OtherFocusReason);
  });
}

void Window::setDescription(const std::string& description) {
  postToGui([widget = QPointer(widget_), description = QString::fromStdString(description)] {
    if (widget) widget->setAccessibleDescription(description);
  });
}

void Window::show() {
  postToGui([widget = QPointer(widget_)] {
    if (!widget) return;
    // Without a size of its own a window opens at its content's minimum, margin included, not
    // at the larger size its content would like.
    if (!widget->testAttribute(Qt::WA_Resized)) widget->resize(widget->minimumSizeHint());
    // Shown again while shown: brought to the front, as a person asking for it expects.
    bool shown = widget->isVisible();
    widget->show();
    if (shown) {
      widget->raise();
      widget->activateWindow();
    }
  });
}

void Window::setKeysInEveryWindow(std::vector<std::string> keys, std::function<void()> handler) {
  postToGui(
      [widget = QPointer(widget_), keys = std::move(keys), handler = std::move(handler), taps = realization_.taps] {
        if (!widget) return;
        addApplicationKeys(widget, keys, [taps, handler] { taps->post(handler); });
      });
}

void Window::close() {
  postToGui([widget = QPointer(widget_)] {
    if (widget) widget->close();
  });
}

}  // namespace sunmere::toolkit
