// The QWidget of a toolkit window.
#pragma once

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace sunmere::toolkit {

class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(std::function<void()> onClosed);
  void replaceContent(QWidget* content);
  QWidget* content() const { return content_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void()> onClosed_;
  // Set by the first close and never cleared, so a second close event is accepted but does not run
  // onClosed_ again.
  bool closed_ = false;
  QVBoxLayout* layout_;
  // Null until the first replaceContent.
  QWidget* content_ = nullptr;
};

}  // namespace sunmere::toolkit
