// The QWidget of a toolkit window.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class QProgressBar;
class QVBoxLayout;

namespace sunmere::toolkit {

class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(std::function<void()> onClosed);
  void replaceContent(QWidget* content);
  QWidget* content() const { return content_; }
  // The busy pointer, a moving bar along the window's bottom edge, and the busy state screen
  // readers see show only once a handler has run for a noticeable time: a quick one would only
  // flicker them (and loading the pointer's image costs more than many handlers).
  void setBusy(bool busy);
  bool showsBusy() const { return showsBusy_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<void()> onClosed_;
  bool closed_ = false;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  void showBusy(bool shown);

  QTimer busyDelay_;
  // Over the bottom margin, beneath the content: it changes neither the layout nor the size.
  QProgressBar* busyBar_;
  bool showsBusy_ = false;
};

}  // namespace sunmere::toolkit
