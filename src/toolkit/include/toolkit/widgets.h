// Plain widget objects: build them on any thread; the GUI thread realizes them on screen.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace sunmere::toolkit {

class DispatchQueue;

// What a widget needs to know of the window it is realized in.
struct Realization {
  std::shared_ptr<DispatchQueue> taps;  // the window's event-dispatch thread
};

class Widget {
 public:
  virtual ~Widget() = default;
  // The form the diagnostic log prints.
  virtual std::string printedForm() const = 0;
  // GUI thread only; the result is owned by whoever places it.
  virtual QWidget* realize(const Realization& where) const = 0;
  // Places it in a box's layout; GUI thread only, like realize.
  virtual void realizeInto(QVBoxLayout& layout, const Realization& where) const;
};

using WidgetPtr = std::shared_ptr<Widget>;

class Label : public Widget {
 public:
  explicit Label(std::string text, bool wordWrap = false);
  std::string printedForm() const override;
  QWidget* realize(const Realization& where) const override;

 private:
  std::string text_;
  bool wordWrap_;
};

class Button : public Widget {
 public:
  Button(std::string text, std::function<void()> onTap);
  // Keys ("F5", "Ctrl+R") that press the button from any of the program's windows, as a tap on
  // it does: its handler queued on its own window's dispatch thread.
  void setKeysInEveryWindow(std::vector<std::string> keys) { keysInEveryWindow_ = std::move(keys); }
  // What a tap does, shown as a tooltip.
  void setToolTip(std::string text) { toolTip_ = std::move(text); }
  // What screen readers read in place of the tooltip from a tap until the handlers of it and of
  // every tap queued behind it have returned ("Loading the posts"); a reader on the button hears
  // it at the first tap.
  void setDescriptionWhileRunning(std::string text) { descriptionWhileRunning_ = std::move(text); }
  std::string printedForm() const override;
  QWidget* realize(const Realization& where) const override;

 private:
  std::string text_;
  std::function<void()> onTap_;
  std::vector<std::string> keysInEveryWindow_;
  std::string toolTip_;
  std::string descriptionWhileRunning_;
};

// A tap hands the target to the desktop's opener; without a target a tap does nothing. The
// printed form keeps the text as given; the screen shows `shown` instead when there is one.
class Hyperlink : public Widget {
 public:
  Hyperlink(std::string text, std::optional<std::string> target, std::optional<std::string> shown = std::nullopt);
  // What a screen reader reads after the title; the target when none is given.
  void setDescription(std::string description) { description_ = std::move(description); }
  std::string printedForm() const override;
  QWidget* realize(const Realization& where) const override;

 private:
  std::string text_;
  std::optional<std::string> target_;
  std::optional<std::string> shown_;
  std::optional<std::string> description_;
};

// Items top to bottom, each at the box's full width and its own minimum height.
class VBox : public Widget {
 public:
  explicit VBox(std::vector<WidgetPtr> items = {});
  void append(WidgetPtr item);
  std::string printedForm() const override;
  QWidget* realize(const Realization& where) const override;
  // A box within a box is a nested layout, not a widget of its own: a list of rows then costs
  // a widget less per row, a third of the GUI thread's work for a long list.
  void realizeInto(QVBoxLayout& layout, const Realization& where) const override;

 private:
  void fill(QVBoxLayout& layout, const Realization& where) const;
  std::vector<WidgetPtr> items_;
};

// Scrolls both ways when its content needs more room than it has.
class Scroll : public Widget {
 public:
  explicit Scroll(WidgetPtr content);
  std::string printedForm() const override;
  QWidget* realize(const Realization& where) const override;

 private:
  WidgetPtr content_;
};

inline constexpr int kSpacing = 4;

}  // namespace sunmere::toolkit
