// Builds and shows a headers-like list of N rows on Qt's offscreen platform; prints the
// microseconds from building the widgets to the painted window. "label" builds one row whose
// author label holds BYTES of text without a space (content a response within the body cap
// may hold: wrapped between characters).
//   rows_bench ROWS wrap|plain
//   rows_bench 1 label BYTES
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/app.h"
#include "toolkit/details/window_widget.h"

using namespace sunmere::toolkit;

// Kept out of line so callgrind can count this function alone (--toggle-collect).
__attribute__((noinline)) void buildAndShow(App& app, int rows, bool wrap, const std::string& author) {
  auto window = app.newWindow("rows");
  window->resize(680, 600);
  auto list = std::make_shared<VBox>();
  list->append(std::make_shared<Button>("Close", [] {}));
  for (int i = 0; i < rows; ++i) {
    auto link =
        std::make_shared<Hyperlink>("Volunteers rebuilt the old library after the flood, story " + std::to_string(i),
                                    "https://example.org/stories/" + std::to_string(i));
    auto authorLabel =
        std::make_shared<Label>("Author: " + author + "\nNumberOfComments: " + std::to_string(i * 37), wrap);
    list->append(std::make_shared<VBox>(std::vector<WidgetPtr>{link, authorLabel}));
  }
  window->setContent(std::make_shared<Scroll>(list));
  window->show();
  while (!window->widget() || !window->widget()->isVisible()) QApplication::processEvents();
  window->widget()->repaint();
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  auto app = App::create("org.sunmere.benchrows", "Bench Rows");
  if (!app) return 1;
  int rows = std::atoi(argv[1]);
  bool label = std::strcmp(argv[2], "label") == 0;
  bool wrap = label || std::strcmp(argv[2], "wrap") == 0;
  std::string author = "maple_tern";
  if (label) {
    if (argc < 4) return 2;
    author.assign(std::strtoul(argv[3], nullptr, 10), 'm');
    for (size_t at = 1; at < author.size(); at += 7) author[at] = static_cast<char>('a' + at % 26);
  }
  auto start = std::chrono::steady_clock::now();
  buildAndShow(**app, rows, wrap, author);
  double took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.0f\n", took);
  return 0;
}
