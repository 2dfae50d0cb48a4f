/*
 * Builds the window that lists the keys, one row per table entry under a "Close" button, and keeps
 * at most one such window open. The caller's weak pointer is the only memory between calls: while
 * it still locks, the existing window is shown again, and otherwise a new one is built and
 * recorded there.
 */
#include "shell/details/shortcuts_window.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/widgets.h"

namespace sunmere::shell {
namespace {

// The README's table of keys, in the same words (scripts/lint readme checks that they agree).
constexpr auto kShortcuts = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"Tab, Shift+Tab", "move between the buttons and the links (\"Close\" first, then the titles)"},
    {"Enter, Space", "activate the focused button or link"},
    {"Down, Up", "in the headers window: the next or previous title"},
    {"Home, End", "the first or last title"},
    {"Page Down, Page Up", "scroll a page; the focus moves to a title in view"},
    {"Menu, Shift+F10", "the focused title's menu, its first item selected: \"Open Link\", \"Copy Link Address\""},
    {"Escape", "close an open menu"},
    {"F5, Ctrl+R", "in any window: the next page, in one more headers window, as the begin button does"},
    {"F1", "in any window: this list of keys"},
    {"Ctrl+W", "close the window that has the focus"},
    {"Ctrl+Q", "close every window and end the program"},
    {"middle click", "open a title as a click does"},
    {"right click", "a title's menu, as the Menu key"},
});

constexpr int kWidth = 560;
constexpr int kHeight = 330;

}  // namespace

void showShortcutsWindow(const std::shared_ptr<toolkit::App>& app, std::weak_ptr<toolkit::Window>& open) {
  if (auto shown = open.lock()) {
    shown->show();
    return;
  }
  auto window = app->newWindow("Keyboard shortcuts");
  // The button ends up inside the window's own content, so a strong pointer here would form a
  // cycle that keeps the window alive.
  std::weak_ptr<toolkit::Window> weakWindow = window;
  auto close = std::make_shared<toolkit::Button>("Close", [weakWindow] {
    if (auto shown = weakWindow.lock()) shown->close();
  });
  std::vector<toolkit::WidgetPtr> rows{close};
  // Each row joins the two halves, such as "F1: in any window: this list of keys".
  for (const auto& [keys, what] : kShortcuts)
    rows.push_back(std::make_shared<toolkit::Label>(std::string(keys) + ": " + std::string(what), true));
  window->setContent(std::make_shared<toolkit::Scroll>(std::make_shared<toolkit::VBox>(std::move(rows))), close);
  window->resize(kWidth, kHeight);
  window->show();
  // Holds no ownership: the app's list does that until the window closes, after which the next
  // call builds a fresh one.
  open = window;
}

}  // namespace sunmere::shell
