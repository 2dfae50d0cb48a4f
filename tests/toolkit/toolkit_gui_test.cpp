// The toolkit's widgets and windows on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>
#include <tuple>

#include "capture_stderr.h"
#include "recording_opener.h"
#include "toolkit/app.h"
#include "toolkit/details/link_label.h"
#include "toolkit/details/settings_watch.h"
#include "toolkit/details/text_advances.h"
#include "toolkit/details/theme.h"
#include "toolkit/details/window_widget.h"
#include "toolkit/details/word_wrap.h"
#include "toolkit/details/wrap_label.h"
#include "toolkit/popup.h"

namespace sunmere::toolkit {
namespace {

namespace fs = std::filesystem;

// The tests share this one App, made on the first call by the static's initialiser, because Qt
// allows a single application object per process. Tests that need no window still call it first
// when they use fonts, widgets or Qt's messages.
std::shared_ptr<App> theApp() {
  static std::shared_ptr<App> app = [] {
    auto created = App::create("org.sunmere.testapps", "Test Apps");
    EXPECT_TRUE(created.has_value());
    return *created;
  }();
  return app;
}

// Lets the GUI thread run until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
  // A round processes events, checks the condition and sleeps 10 ms, so the default of 5000 gives
  // up to 500 rounds. The count is nominal: time spent in the events or in the condition is not
  // counted, and a slow round makes the real wait longer. A condition that returns false turns the
  // call into a plain pause.
  for (int waited = 0; waited < milliseconds; waited += 10) {
    QApplication::processEvents();
    if (condition()) return true;
    QTest::qWait(10);
  }
  // The last sleep also runs events, so the condition may have come true after its last check in
  // the loop.
  return condition();
}

// The window may close some time after close() returns, so this runs events until the widget is
// hidden. The result of the wait is dropped: a window that stays open does not fail the test here.
// The widget is read after the close, so the caller must still hold the window.
void closeAndWait(Window& window) {
  window.close();
  waitFor([&] { return !window.widget()->isVisible(); });
}

// Returns the first child of type T whose text matches exactly, or nullptr if there is none. The
// window keeps ownership of the result, so the pointer is good for as long as that content stays
// in the window. A button's text is compared with its ampersands doubled, as Qt stores it.
template <typename T>
T* findWidget(Window& window, const QString& text) {
  // dynamic_cast: the toolkit's own widgets carry no meta-object for qobject_cast.
  for (QWidget* child : window.widget()->findChildren<QWidget*>())
    if (auto* widget = dynamic_cast<T*>(child); widget && widget->text() == text) return widget;
  return nullptr;
}

// Texts that look like markup must reach the screen as typed. The three widgets cover a label, a
// link and a button, as Qt treats special characters differently in them.
TEST(ToolkitText, MarkupLikeTextShowsAsPlainText) {
  auto window = theApp()->newWindow("plain");
  window->setContent(std::make_shared<VBox>(std::vector<WidgetPtr>{
      std::make_shared<Label>("<b>bold?</b> &amp;"),
      std::make_shared<Hyperlink>("<i>link</i>", std::nullopt),
      std::make_shared<Button>("Fish & <u>chips</u>", [] {}),
  }));
  ASSERT_TRUE(waitFor([&] { return window->widget()->content() != nullptr; }));
  auto* label = findWidget<QLabel>(*window, "<b>bold?</b> &amp;");
  ASSERT_NE(label, nullptr);
  // QLabel's default format guesses from the text whether it is rich text, and "<b>bold?</b>"
  // would pass as such; the plain format takes that guess away.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_NE(findWidget<LinkLabel>(*window, "<i>link</i>"), nullptr);
  // QPushButton reads a single "&" as the mark of a shortcut letter and hides it, so a literal one
  // has to be stored as "&&". The accessible name is not read that way and keeps the single "&".
  auto* button = findWidget<QPushButton>(*window, "Fish && <u>chips</u>");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->accessibleName(), "Fish & <u>chips</u>");
  closeAndWait(*window);
}

// Wrapping measures a text once and sums its advances: every line must still fit when drawn
// whole, no line may start inside a character drawn as one (a letter and its marks, a joined
// emoji, a flag), and a joined script breaking between words breaks where shaping every
// candidate line would.
TEST(ToolkitText, WrappedLinesFitTheirWidthAndKeepCharactersWhole) {
  // The application has to exist before QApplication::font() and the font metrics below are used.
  theApp();
  struct Case {
    std::string name;
    std::string text;
    double width;
    // Set where the lines must equal those found by measuring each candidate piece as a whole, not
    // merely fit the width.
    bool asIfShapedWhole;
  };
  auto repeated = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  // The pieces are chosen so that a careless break shows. One "marks" piece is a letter with two
  // marks, three code points drawn as one character. One "emoji" piece is seven code points drawn
  // as three characters: a flag from two letters, two figures held by a joiner, and a hand with
  // its skin tone.
  const std::vector<Case> cases = {
      {"running text", repeated("Volunteers rebuilt AVATAR Wolf office fjord, ", 20), 150, false},
      {"one long name", "Author: " + repeated("mamnmomp", 300), 90, false},
      {"marks", repeated("e\u0301\u0323", 200), 40, false},
      {"joined script", repeated("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 ", 30), 120,
       true},
      {"emoji", repeated("\U0001F1FA\U0001F1F3\U0001F469\u200D\U0001F467\U0001F44D\U0001F3FD", 40), 60, false},
  };
  QFont font = QApplication::font();
  QFontMetricsF metrics(font);
  // Measures a piece on its own, shaped as it would be when drawn as a line. It serves as the
  // yardstick for the summed widths.
  auto shapedWhole = [&](std::string_view piece) {
    return metrics.horizontalAdvance(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextAdvances advances(c.text, font);
    // The offset comes from subtracting pointers, so the piece must be a view into c.text itself;
    // a copy of the same characters would give a meaningless offset. A piece that begins ten bytes
    // into the text is looked up at offset 10.
    auto summed = [&](std::string_view piece) {
      return advances.width(static_cast<size_t>(piece.data() - c.text.data()), piece.size());
    };
    auto lines = wrapText(c.text, c.width, summed);
    // Makes sure the text really was broken; a single unbroken line would leave the checks on line
    // starts with little to prove.
    EXPECT_GT(lines.size(), 3u);
    if (c.asIfShapedWhole) {
      EXPECT_EQ(lines, wrapText(c.text, c.width, shapedWhole));
    }
    for (const auto& line : lines) {
      EXPECT_LE(shapedWhole(line), c.width + 1) << line;  // kerning across a piece's edge
      auto codePoints = QString::fromStdString(line).toUcs4();
      // An empty line has no first or last code point to look at.
      if (codePoints.isEmpty()) continue;
      char32_t first = codePoints.front();
      // These code points cannot begin a drawn character in the texts above: a mark, the joiner,
      // the skin tone, and the second letter of the flag. The flag's first letter, 0x1F1FA, is a
      // proper start and is left out.
      EXPECT_FALSE(QChar::isMark(first) || first == 0x200D || first == 0x1F3FD || first == 0x1F1F3) << line;
      // A joiner at the end of a line would mean that the two figures it holds together were split
      // after it.
      EXPECT_NE(codePoints.back(), 0x200Du) << line;
    }
  }
}

TEST(ToolkitWindow, CreatedFromAWorkerItExistsWhenTheCallReturns) {
  std::shared_ptr<Window> window;
  std::atomic<bool> hadWidget{false};
  // The window is made off the GUI thread while this thread keeps processing events in waitFor.
  // Joining the worker straight away could leave the two threads waiting for each other if the
  // call needs the GUI thread to do its part.
  std::thread worker([&] {
    window = theApp()->newWindow("from a worker");
    hadWidget = window->widget() != nullptr;
  });
  ASSERT_TRUE(waitFor([&] { return hadWidget.load(); }));
  // The worker wrote `window`, a plain shared_ptr, so this thread reads it after the join.
  worker.join();
  EXPECT_EQ(window->widget()->windowTitle(), "from a worker");
}

TEST(ToolkitWindow, ALongHandlerLeavesPaintingAndClosingWorking) {
  auto window = theApp()->newWindow("busy");
  // Lets the test decide when the handler ends, so that nothing here hangs on how long a sleep
  // takes.
  std::promise<void> release;
  std::atomic<int> taps{0};
  // Only the first tap blocks. A promise hands out its future once and a second get_future() would
  // throw, so the count is checked before the call.
  window->setContent(std::make_shared<Button>("Work", [&] {
    if (++taps == 1) release.get_future().wait();
  }));
  window->resize(300, 200);
  window->show();
  ASSERT_TRUE(waitFor([&] { return window->widget()->isVisible(); }));
  auto* button = findWidget<QPushButton>(*window, "Work");
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::mouseClick(button, Qt::LeftButton);
  // The first handler has started and now sits in wait(); what follows up to the release happens
  // beside a blocked handler.
  ASSERT_TRUE(waitFor([&] { return taps == 1; }));
  // The GUI thread still repaints and resizes while the handler blocks.
  window->widget()->repaint();
  window->widget()->resize(400, 250);
  EXPECT_TRUE(waitFor([&] { return window->widget()->width() == 400; }));
  EXPECT_EQ(taps, 1) << "the second tap must wait for the first";
  closeAndWait(*window);
  EXPECT_FALSE(window->widget()->isVisible());
  // Lets the blocked handler finish. It comes after the check that the window is gone, which shows
  // that closing did not wait for the handler.
  release.set_value();
}

TEST(ToolkitPopUp, BlocksTheWindowUntilItsButtonHidesIt) {
  auto window = theApp()->newWindow("win3 pop");
  std::atomic<int> behindTaps{0};
  // Declared before the button so that the button's handler can capture it by reference. It is
  // filled in further down, before the button is put on screen and can be tapped.
  std::shared_ptr<ModalPopUp> popUp;
  auto dismiss = std::make_shared<Button>("Not yet implemented", [&] { popUp->hide(); });
  window->setContent(
      std::make_shared<VBox>(std::vector<WidgetPtr>{std::make_shared<Button>("Behind", [&] { ++behindTaps; })}));
  window->resize(320, 200);
  window->show();
  ASSERT_TRUE(waitFor([&] { return window->widget()->isVisible(); }));
  // A widget gets the keyboard focus only in the active window, so the window is activated by
  // hand. The focus has to rest on "Behind" before the pop-up opens, as the end of the test
  // expects it to return there.
  QApplication::setActiveWindow(window->widget());
  auto* behind = findWidget<QPushButton>(*window, "Behind");
  ASSERT_TRUE(waitFor([&] { return behind->hasFocus(); }));
  popUp = std::make_shared<ModalPopUp>(dismiss, window);
  popUp->show();
  QPushButton* front = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (front = findWidget<QPushButton>(*window, "Not yet implemented")) && front->isVisible(); }));
  EXPECT_TRUE(front->hasFocus());
  // The button's parent is the pop-up's panel. To a screen reader it must be a modal dialog, and
  // its name here is the text of the button it holds.
  QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(front->parentWidget());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->role(), QAccessible::Dialog);
  EXPECT_EQ(panel->text(QAccessible::Name), "Not yet implemented");
  EXPECT_TRUE(panel->state().modal);

  // Tries several ways past the pop-up: a click where "Behind" lies, Space sent to it, Tab to move
  // the focus out, and Escape to close the pop-up.
  QTest::mouseClick(window->widget(), Qt::LeftButton, {}, behind->mapTo(window->widget(), behind->rect().center()));
  QTest::keyClick(behind, Qt::Key_Space);
  QTest::keyClick(window->widget(), Qt::Key_Tab);
  QTest::keyClick(window->widget(), Qt::Key_Escape);
  // The condition is never true, so this is a pause of about 100 ms. A tap that slipped through
  // runs its handler a little later, and without the pause a count of 0 would prove nothing.
  waitFor([] { return false; }, 100);
  EXPECT_EQ(behindTaps, 0);
  EXPECT_TRUE(front->isVisible()) << "Escape must not close the pop-up";
  EXPECT_FALSE(behind->hasFocus());

  QTest::mouseClick(front, Qt::LeftButton);
  // Waits until the button is no longer among the window's children, not merely hidden. `front`
  // must not be used from here on.
  ASSERT_TRUE(waitFor([&] { return findWidget<QPushButton>(*window, "Not yet implemented") == nullptr; }));
  EXPECT_TRUE(behind->hasFocus()) << "the focus goes back where it was before the pop-up";
  QTest::mouseClick(behind, Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return behindTaps == 1; }));
  closeAndWait(*window);
}

// Undoes the screen's gamma curve for each channel, then weighs the channels by how bright they
// look, green the most. The result runs from 0 for black to 1 for white.
double relativeLuminance(QColor colour) {
  auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The brighter colour is divided by the darker, so the order of the arguments does not matter.
// Equal colours give 1; black against white gives 1.05 / 0.05 = 21.
double contrast(QColor a, QColor b) {
  double first = relativeLuminance(a);
  double second = relativeLuminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

TEST(ToolkitPopUp, ThePanelStandsOutFromTheShadeInBothThemes) {
  for (Theme variant : {Theme::Dark, Theme::Light}) {
    SCOPED_TRACE(variant == Theme::Dark ? "dark" : "light");
    // The theme belongs to the whole application, so it is set before the window is made, and the
    // last line of the test puts the dark one back for the tests that follow.
    applyTheme({variant, {}});
    auto window = theApp()->newWindow("shaded");
    window->setContent(std::make_shared<Label>("Behind"));
    window->resize(320, 200);
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->widget()->isVisible(); }));
    auto popUp = std::make_shared<ModalPopUp>(std::make_shared<Button>("In front", [] {}), window);
    popUp->show();
    QPushButton* front = nullptr;
    ASSERT_TRUE(waitFor([&] { return (front = findWidget<QPushButton>(*window, "In front")) && front->isVisible(); }));
    QWidget* panel = front->parentWidget();
    ASSERT_TRUE(waitFor([&] { return panel->x() > 0; })) << "centred once laid out";
    QImage picture = window->widget()->grab().toImage();
    // The panel is centred, so a pixel this near the corner shows the shaded window and not the
    // panel.
    QColor shade = picture.pixelColor(2, 2);
    // The middle of the panel's left side, in the window's coordinates. They are used directly as
    // pixels of the picture, which holds at a device pixel ratio of 1. Five pixels further in lies
    // the panel's face, past its outline.
    QPoint edge = panel->mapTo(window->widget(), QPoint(0, panel->height() / 2));
    // Its outline or, failing that, its face.
    double standsOut =
        std::max(contrast(picture.pixelColor(edge), shade), contrast(picture.pixelColor(edge + QPoint(5, 0)), shade));
    EXPECT_GE(standsOut, 3.0);
    closeAndWait(*window);
  }
  applyTheme({Theme::Dark, {}});
}

// Shows a link, taps it and waits a moment for whatever it starts.
void tapLink(const std::string& url, const std::function<bool()>& launched) {
  // `launched` only ends the wait early. A test that expects no launch passes a condition that
  // stays false and waits the full time. The result of the wait is not reported, so callers check
  // the launches themselves. A failed assertion ends this helper, not the test that called it.
  auto window = theApp()->newWindow("links");
  window->setContent(std::make_shared<Hyperlink>("A title", url));
  window->show();
  LinkLabel* link = nullptr;
  ASSERT_TRUE(waitFor([&] { return (link = findWidget<LinkLabel>(*window, "A title")) && link->isVisible(); }));
  // The click lands 4 pixels from the left, on the title itself: the label may be wider than its
  // text, and the part beside the text is no link.
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
  waitFor(launched, 3000);
  closeAndWait(*window);
}

TEST(LinkLaunch, HandsExactlyTheUrlAsOneArgument) {
  RecordingOpener opener;
  // A space, an ampersand, quotes and a semicolon: a shell would split this address or run its
  // tail as a second command. The expected record is one launch with one argument, equal to the
  // whole string.
  std::string url = "https://example.org/a b?x=1&y='2';rm -rf ~";
  tapLink(url, [&] { return !opener.launches().empty(); });
  EXPECT_EQ(opener.launches(), std::vector<std::vector<std::string>>{{url}});
  // A child process that has ended stays a zombie until its parent collects its exit status; this
  // gives the collecting up to about two seconds.
  EXPECT_TRUE(waitFor([] { return countZombieChildren() == 0; }, 2000));
}

TEST(LinkLaunch, NeverRunsAnOpenerFromTheWorkingDirectory) {
  RecordingOpener opener;
  TempDir decoy;
  fs::copy_file(opener.scriptPath(), decoy / "xdg-open");
  fs::permissions(decoy / "xdg-open", fs::perms::owner_all);
  // The working directory belongs to the whole process, so it is put back before the assertions,
  // one of which can end the test early.
  fs::path before = fs::current_path();
  fs::current_path(decoy.path());
  // An empty entry and "." both stand for the working directory in a PATH search, and that
  // directory now holds a runnable "xdg-open". The third entry names a folder that the test does
  // not create, so no entry offers an opener that may be used.
  setenv("PATH", (":.:" + (decoy / "empty")).c_str(), 1);
  std::string out = captureStderr([&] { tapLink("https://example.org/", [&] { return !opener.launches().empty(); }); });
  fs::current_path(before);
  EXPECT_TRUE(opener.launches().empty());
  auto messages = logMessages(out);
  auto report = std::find(messages.begin(), messages.end(), "Deskkit error:  Failed to open url");
  // The report takes three lines, its title, cause and place. This fails when the title is not
  // found or a line is missing, before report[1] and report[2] are read.
  ASSERT_LE(report + 3, messages.end()) << out;
  EXPECT_EQ(report[1], "  Cause: xdg-open: executable file not found in $PATH");
  EXPECT_TRUE(report[2].starts_with("  At: url_launcher.cpp:")) << report[2];
}

TEST(LinkLaunch, LooksPastPathEntriesThatAreNoRegularExecutable) {
  RecordingOpener opener;
  TempDir decoys;
  // A folder may carry the execute permission as well, so a search that looks at permissions alone
  // would stop at this one.
  fs::create_directories(decoys / "folder/xdg-open");
  fs::create_directories(decoys / "plain");
  fs::copy_file(opener.scriptPath(), decoys / "plain/xdg-open");
  // A regular file with the right name but without permission to run it.
  fs::permissions(decoys / "plain/xdg-open", fs::perms::owner_read | fs::perms::owner_write);
  // Copied into a string because setenv below may invalidate the pointer that getenv returns.
  std::string path = std::getenv("PATH");
  // Both decoys stand before the real entries, so a search that gives up at the first matching
  // name would never reach the opener.
  setenv("PATH", (decoys / "folder" + ":" + decoys / "plain" + ":" + path).c_str(), 1);
  tapLink("https://example.org/", [&] { return !opener.launches().empty(); });
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(opener.launches(), std::vector<std::vector<std::string>>{{"https://example.org/"}});
}

TEST(ToolkitKeyboard, EveryFunctionIsReachableWithoutAPointer) {
  auto window = theApp()->newWindow("keys");
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  window->setContent(std::make_shared<VBox>(std::vector<WidgetPtr>{
      std::make_shared<Button>("First", [&] { ++first; }),
      std::make_shared<Button>("Second", [&] { ++second; }),
      std::make_shared<Hyperlink>("A link", std::nullopt),
  }));
  window->show();
  QPushButton* firstButton = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (firstButton = findWidget<QPushButton>(*window, "First")) && firstButton->isVisible(); }));
  QApplication::setActiveWindow(window->widget());
  firstButton->setFocus();
  // Return, the keypad's Enter and Space each press the focused button once, which makes the count
  // of 3 below.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(QApplication::focusWidget(), key);
  EXPECT_TRUE(waitFor([&] { return first == 3; })) << first;

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), findWidget<QPushButton>(*window, "Second"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return second == 1; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // This link has no target, yet Tab still stops at it.
  EXPECT_EQ(QApplication::focusWidget(), findWidget<LinkLabel>(*window, "A link"));

  // The shortcut closes the window, so this test needs no closeAndWait of its own.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_TRUE(waitFor([&] { return !window->widget()->isVisible(); })) << "Ctrl+W closes the window";
}

TEST(ToolkitLinks, AHoveredOrFocusedLinkIsUnderlinedAndShowsThePointingHand) {
  auto window = theApp()->newWindow("link cues");
  window->setContent(std::make_shared<VBox>(std::vector<WidgetPtr>{
      std::make_shared<Button>("First", [] {}),
      std::make_shared<Hyperlink>("A title", "https://example.org/"),
  }));
  window->resize(300, 120);
  window->show();
  LinkLabel* link = nullptr;
  ASSERT_TRUE(waitFor([&] { return (link = findWidget<LinkLabel>(*window, "A title")) && link->isVisible(); }));
  QApplication::setActiveWindow(window->widget());
  // The picture at rest has to be taken while the focus is on the button; a focused link is drawn
  // differently, and the comparisons below would start from the wrong picture.
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == findWidget<QPushButton>(*window, "First"); }));
  QImage atRest = link->grab().toImage();

  // The label is wider than its title and only the title acts as a link: 6 pixels from the left is
  // on the text, 2 pixels from the right is beside it.
  QTest::mouseMove(link, QPoint(6, link->height() / 2));
  EXPECT_TRUE(waitFor([&] { return link->cursor().shape() == Qt::PointingHandCursor; }));
  QImage hovered = link->grab().toImage();
  EXPECT_NE(hovered, atRest);
  QTest::mouseMove(link, QPoint(link->width() - 2, link->height() / 2));  // beside the title
  EXPECT_TRUE(waitFor([&] { return link->cursor().shape() != Qt::PointingHandCursor; }));
  // The two pictures must match pixel for pixel, so no trace of the underline may stay behind.
  EXPECT_EQ(link->grab().toImage(), atRest);

  link->setFocus();
  QImage focused = link->grab().toImage();
  EXPECT_NE(focused, atRest);
  EXPECT_NE(focused, hovered) << "a focus frame around the underlined title";
  closeAndWait(*window);
}

// Shows links with and without a target; waits until they are on screen.
struct LinkWindow {
  // Puts the items in a scrolling list and activates the window, since the tests send keys to the
  // focused widget. It uses EXPECT because a fatal assertion returns from its function, which
  // gtest does not allow in a constructor.
  explicit LinkWindow(std::vector<WidgetPtr> items, int height = 200) : window(theApp()->newWindow("link window")) {
    window->setContent(std::make_shared<Scroll>(std::make_shared<VBox>(std::move(items))));
    window->resize(300, height);
    window->show();
    EXPECT_TRUE(waitFor([&] { return window->widget()->content() && window->widget()->isVisible(); }));
    QApplication::setActiveWindow(window->widget());
  }
  // Closes the window when the test or loop round ends, even after a failed assertion, so that it
  // is not left over for the next one.
  ~LinkWindow() { closeAndWait(*window); }
  LinkLabel* link(const QString& text) const { return findWidget<LinkLabel>(*window, text); }
  std::shared_ptr<Window> window;
};

// The plain text of a rich text, as a person reads it.
QString readAs(const QString& richText) {
  // Parsing the text as HTML and taking it back as plain text drops tags and resolves entities:
  // "&lt;b&gt;" reads as "<b>", while a real <b> tag disappears.
  QTextDocument document;
  document.setHtml(richText);
  return document.toPlainText();
}

// Waits up to about two seconds and returns nullptr if no menu opened. A pop-up of another kind
// does not count, as the cast turns it into nullptr.
QMenu* openedMenu() {
  QMenu* menu = nullptr;
  waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 2000);
  return menu;
}

// Waits until no pop-up is active; otherwise the next openedMenu could find this menu again. The
// pointer should not be used after this call.
void closeMenu(QMenu* menu) {
  menu->close();
  waitFor([] { return QApplication::activePopupWidget() == nullptr; });
}

TEST(ToolkitLinks, ATargetShowsInItsTooltipAndItsMenuOpensAndCopiesIt) {
  RecordingOpener opener;
  // A written-back address as the headlines hand it over, and one a tooltip must not take for
  // markup.
  const std::string plain = "https://example.org/a%20b?x=1&y=2";
  const std::string markupLike = "https://example.org/<b>bold</b>";
  LinkWindow shown({std::make_shared<Hyperlink>("Plain", plain), std::make_shared<Hyperlink>("Markup", markupLike),
                    std::make_shared<Hyperlink>("Nowhere", std::nullopt)});
  struct Case {
    QString title;
    std::optional<std::string> target;
  };
  for (const Case& c : {Case{"Plain", plain}, Case{"Markup", markupLike}, Case{"Nowhere", std::nullopt}}) {
    SCOPED_TRACE(c.title.toStdString());
    LinkLabel* link = shown.link(c.title);
    ASSERT_NE(link, nullptr);
    QPoint onTitle(6, link->height() / 2);
    // The event is sent directly, so the test need not sit out the delay before a hovering pointer
    // brings up a tooltip.
    QHelpEvent onIt(QEvent::ToolTip, onTitle, link->mapToGlobal(onTitle));
    QApplication::sendEvent(link, &onIt);
    if (c.target) {
      EXPECT_TRUE(QToolTip::isVisible());
      QString text = QToolTip::text();
      // Compares what a person would read. If Qt would take the tooltip for rich text, it is first
      // rendered as such: an address with a bare "<b>" would lose its tags there and differ from
      // the target, while an escaped one comes back whole.
      EXPECT_EQ((Qt::mightBeRichText(text) ? readAs(text) : text).toStdString(), *c.target);
      QPoint beside(link->width() - 2, link->height() / 2);
      QHelpEvent besideIt(QEvent::ToolTip, beside, link->mapToGlobal(beside));
      QApplication::sendEvent(link, &besideIt);
    }
    EXPECT_TRUE(waitFor([] { return !QToolTip::isVisible(); })) << "no tooltip beside the title or without a target";

    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, onTitle, link->mapToGlobal(onTitle));
    QApplication::sendEvent(link, &rightClick);
    QMenu* menu = openedMenu();
    ASSERT_NE(menu, nullptr);
    QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(menu->activeAction(), nullptr) << "a pointer's menu leaves the choice to the pointer";
    // iconText is the action's text without the mark of its shortcut letter, so the comparison
    // does not depend on which letter that is.
    EXPECT_EQ(actions[0]->iconText(), "Open Link");
    EXPECT_EQ(actions[1]->iconText(), "Copy Link Address");
    for (QAction* action : actions) EXPECT_EQ(action->isEnabled(), c.target.has_value());
    // A marker to tell whether the copy happened. Triggering a disabled action does nothing, so
    // for the link without a target the clipboard must still hold "before".
    QGuiApplication::clipboard()->setText("before");
    actions[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.target.value_or("before"));
    actions[0]->trigger();
    closeMenu(menu);
  }
  // Three links were asked to open and two have a target, hence two launches.
  EXPECT_TRUE(waitFor([&] { return opener.launches().size() == 2; }));
  waitFor([] { return false; }, 200);  // a launch for the link without a target would come by now
  EXPECT_EQ(opener.launches(), (std::vector<std::vector<std::string>>{{plain}, {markupLike}}));
}

// The menu opens over the list: its edge, not only its items, tells where it ends.
TEST(ToolkitLinks, TheMenuEdgeStandsOutFromTheListInBothThemes) {
  for (Theme variant : {Theme::Dark, Theme::Light}) {
    SCOPED_TRACE(variant == Theme::Dark ? "dark" : "light");
    applyTheme({variant, {}});
    LinkWindow shown({std::make_shared<Hyperlink>("A title", "https://example.org/")});
    LinkLabel* link = shown.link("A title");
    ASSERT_NE(link, nullptr);
    QImage list = shown.window->widget()->grab().toImage();
    // A spot near the bottom right corner, beneath the single link, where the list shows its bare
    // background. The picture is taken before the menu opens over it.
    QColor behind = list.pixelColor(list.width() - 20, list.height() - 20);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(6, 6), link->mapToGlobal(QPoint(6, 6)));
    QApplication::sendEvent(link, &rightClick);
    QMenu* menu = openedMenu();
    ASSERT_NE(menu, nullptr);
    QImage picture = menu->grab().toImage();
    int middle = picture.height() / 2;
    // The middle of each of the menu's four sides, on the outermost row or column of pixels. Each
    // has to stand out by itself, so a border that fades on one side fails.
    for (QPoint edge : {QPoint(0, middle), QPoint(picture.width() - 1, middle), QPoint(picture.width() / 2, 0),
                        QPoint(picture.width() / 2, picture.height() - 1)})
      EXPECT_GE(contrast(picture.pixelColor(edge), behind), 3.0) << edge.x() << "," << edge.y();
    closeMenu(menu);
  }
  applyTheme({Theme::Dark, {}});
}

TEST(ToolkitLinks, TheMiddleButtonOpensALinkAndTheMenuKeysOpenItsMenu) {
  RecordingOpener opener;
  LinkWindow shown({std::make_shared<Hyperlink>("A title", "https://example.org/m")});
  LinkLabel* link = shown.link("A title");
  QTest::mouseClick(link, Qt::MiddleButton, {}, QPoint(6, link->height() / 2));
  EXPECT_TRUE(waitFor([&] { return opener.launches().size() == 1; }));
  // QTest sends the press and the release but no separate context menu event, so neither a menu
  // nor a launch is expected from this click.
  QTest::mouseClick(link, Qt::RightButton, {}, QPoint(6, link->height() / 2));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a right click opens the menu, never the link";

  link->setFocus();
  QTest::keyClick(link, Qt::Key_F10, Qt::ShiftModifier);
  QMenu* menu = openedMenu();
  ASSERT_NE(menu, nullptr) << "Shift+F10";
  // The menu's top is compared with the lower edge of the label on the screen, with two pixels
  // allowed either way.
  EXPECT_LE(std::abs(menu->pos().y() - link->mapToGlobal(QPoint(0, link->height())).y()), 2)
      << "from the keyboard the menu opens beneath the title";
  EXPECT_EQ(menu->activeAction(), menu->actions().value(0)) << "from the keyboard its first item is selected";
  closeMenu(menu);
  // The reason given with the event is what tells the Menu key from a pointer, so the first item
  // must be selected here too.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), link->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(link, &menuKey);
  ASSERT_NE(menu = openedMenu(), nullptr) << "the Menu key, as the platform hands it on";
  EXPECT_EQ(menu->activeAction(), menu->actions().value(0));
  menu->actions()[0]->trigger();
  closeMenu(menu);
  // One launch comes from the middle button and one from the menu's first item.
  EXPECT_TRUE(waitFor([&] { return opener.launches().size() == 2; }));
}

TEST(ToolkitKeyboard, AButtonSaysWhatItDoesAndItsKeysPressItFromAnotherWindow) {
  auto home = theApp()->newWindow("home");
  std::atomic<int> taps{0};
  auto button = std::make_shared<Button>("Again", [&] { ++taps; });
  button->setKeysInEveryWindow({"F5", "Ctrl+R"});
  button->setToolTip("Does it again (F5)");
  home->setContent(std::make_shared<VBox>(std::vector<WidgetPtr>{button}));
  home->show();
  QPushButton* shownButton = nullptr;
  ASSERT_TRUE(waitFor([&] { return (shownButton = findWidget<QPushButton>(*home, "Again")) != nullptr; }));
  EXPECT_EQ(shownButton->toolTip(), "Does it again (F5)");
  LinkWindow elsewhere({std::make_shared<Button>("Close", [] {})});
  QWidget* focused = findWidget<QPushButton>(*elsewhere.window, "Close");
  ASSERT_NE(focused, nullptr);
  focused->setFocus();
  // The other window has to be the active one before any key is sent, or the test would show only
  // that the keys work in the button's own window.
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == elsewhere.window->widget(); }));
  QTest::keyClick(focused, Qt::Key_F5);
  EXPECT_TRUE(waitFor([&] { return taps == 1; })) << taps;
  QTest::keyClick(focused, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(waitFor([&] { return taps == 2; })) << taps;
  QTest::keyClick(focused, Qt::Key_F6);
  QTest::keyClick(focused, Qt::Key_R);
  // A tap after them is the third: the other keys pressed nothing.
  QTest::keyClick(focused, Qt::Key_F5);
  EXPECT_TRUE(waitFor([&] { return taps == 3; })) << taps;
  // The condition is expected to stay false: for another 200 ms no late tap from F6 or the plain R
  // may turn up.
  EXPECT_FALSE(waitFor([&] { return taps > 3; }, 200)) << taps;
  // A window's own keys work from another window too, queued on its dispatch thread.
  std::atomic<int> helped{0};
  home->setKeysInEveryWindow({"F1"}, [&] { ++helped; });
  // The shortcut may be set up after the call returns. Sent before a QShortcut for F1 exists, the
  // key would be lost and the test would fail by chance.
  ASSERT_TRUE(waitFor([&] {
    return std::ranges::any_of(home->widget()->findChildren<QShortcut*>(),
                               [](const QShortcut* shortcut) { return shortcut->key() == QKeySequence(Qt::Key_F1); });
  })) << "taken on the GUI thread";
  QTest::keyClick(focused, Qt::Key_F1);
  EXPECT_TRUE(waitFor([&] { return helped == 1; })) << helped;
  closeAndWait(*home);
}

TEST(ToolkitLinks, ArrowHomeEndAndPageKeysWalkTheLinksAndKeepTheFocusedOneInView) {
  // Rows as the headers window makes them: a title and the lines beneath it.
  std::vector<WidgetPtr> items{std::make_shared<Button>("Close", [] {})};
  for (int i = 0; i < 30; ++i)
    items.push_back(std::make_shared<VBox>(
        std::vector<WidgetPtr>{std::make_shared<Hyperlink>("Link " + std::to_string(i), "https://example.org/"),
                               std::make_shared<Label>("Author: a\nNumberOfComments: 1", true)}));
  LinkWindow shown(items, 240);
  auto* area = shown.window->widget()->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  // The widget's whole rectangle, in the viewport's coordinates, must lie within the viewport. A
  // widget partly scrolled out, or wider than the viewport, does not count.
  auto fullyInView = [&](QWidget* widget) {
    return area->viewport()->rect().contains(QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size()));
  };
  QList<WrapLabel*> linesBeneath;  // in the order of the rows
  for (QWidget* widget : shown.window->widget()->findChildren<QWidget*>())
    if (auto* label = dynamic_cast<WrapLabel*>(widget)) linesBeneath.push_back(label);
  ASSERT_EQ(linesBeneath.size(), 30);
  // The row number is read from the title: "Link 12" without its first five characters is "12",
  // which picks linesBeneath[12]. Titles and rows therefore have to be numbered alike, starting
  // from 0.
  auto rowInView = [&](LinkLabel* link) {
    return fullyInView(link) && fullyInView(linesBeneath[link->text().mid(5).toInt()]);
  };
  auto focusedLink = [] { return dynamic_cast<LinkLabel*>(QApplication::focusWidget()); };
  shown.link("Link 0")->setFocus();
  struct Step {
    Qt::Key key;
    QString focused;  // empty: some other link than before, fully in view
  };
  // The steps build on one another, as each key starts from the link the step before it reached.
  // They cover both ends, where Down on "Link 29" and Up on "Link 0" stay put. The page keys name
  // no target, since how far they go depends on the height of a row.
  const std::vector<Step> steps = {
      {Qt::Key_Down, "Link 1"},      {Qt::Key_Down, "Link 2"}, {Qt::Key_Up, "Link 1"},   {Qt::Key_End, "Link 29"},
      {Qt::Key_Down, "Link 29"},     {Qt::Key_Up, "Link 28"},  {Qt::Key_Home, "Link 0"}, {Qt::Key_Up, "Link 0"},
      {Qt::Key_PageDown, ""},        {Qt::Key_PageDown, ""},   {Qt::Key_PageUp, ""},     {Qt::Key_End, "Link 29"},
      {Qt::Key_PageDown, "Link 29"},
  };
  for (const Step& step : steps) {
    LinkLabel* before = focusedLink();
    ASSERT_NE(before, nullptr);
    SCOPED_TRACE(before->text().toStdString() + " then key " + std::to_string(step.key));
    QTest::keyClick(before, step.key);
    LinkLabel* after = focusedLink();
    ASSERT_NE(after, nullptr);
    if (step.focused.isEmpty()) EXPECT_NE(after, before);
    else EXPECT_EQ(after->text(), step.focused);
    EXPECT_TRUE(rowInView(after)) << "the title and the lines beneath it";
    // The button stands above the first link and takes no part in the arrow keys' walk. Bringing
    // just "Link 0" into view could leave it hidden above the edge.
    if (step.key == Qt::Key_Home) {
      EXPECT_TRUE(fullyInView(findWidget<QPushButton>(*shown.window, "Close"))) << "Home shows the top of the list";
    }
  }
  // A page key with the list already at that end goes on to the end's link.
  QScrollBar* bar = area->verticalScrollBar();
  for (const auto& [from, key, to, end] : {std::tuple{"Link 1", Qt::Key_PageUp, "Link 0", bar->minimum()},
                                           std::tuple{"Link 28", Qt::Key_PageDown, "Link 29", bar->maximum()}}) {
    SCOPED_TRACE(std::string(from) + " with the list at its end, then key " + std::to_string(key));
    shown.link(from)->setFocus();
    // Set after the focus, since focusing a link may itself scroll the list. The next line makes
    // sure that the focused link is still in view at that end.
    bar->setValue(end);
    ASSERT_TRUE(fullyInView(shown.link(from)));
    QTest::keyClick(focusedLink(), key);
    ASSERT_NE(focusedLink(), nullptr);
    EXPECT_EQ(focusedLink()->text(), to);
  }
  QTest::keyClick(focusedLink(), Qt::Key_Home);
  QTest::keyClick(focusedLink(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), findWidget<QPushButton>(*shown.window, "Close")) << "Tab keeps its order";
}

TEST(ToolkitLinks, InAListWiderThanTheWindowAFocusedTitleShowsFromItsStart) {
  LinkWindow shown({std::make_shared<Button>("Close", [] {}), std::make_shared<Hyperlink>("Short", "https://a.org/"),
                    std::make_shared<Hyperlink>(std::string(300, 'W'), "https://b.org/"),
                    std::make_shared<Hyperlink>("Also short", "https://c.org/")});
  auto* area = shown.window->widget()->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  auto* close = findWidget<QPushButton>(*shown.window, "Close");
  close->setFocus();
  struct Step {
    Qt::Key key;
    QString focused;
  };
  // The title of 300 letters is far wider than the window, and the steps pass it in both
  // directions. Scrolling to its end or its middle would move the list sideways and hide the start
  // of the titles.
  for (const Step& step :
       {Step{Qt::Key_Tab, "Short"}, Step{Qt::Key_Tab, QString(300, 'W')}, Step{Qt::Key_Tab, "Also short"},
        Step{Qt::Key_Up, QString(300, 'W')}, Step{Qt::Key_Down, "Also short"}}) {
    QTest::keyClick(QApplication::focusWidget(), step.key);
    auto* link = dynamic_cast<LinkLabel*>(QApplication::focusWidget());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), step.focused);
    EXPECT_EQ(area->horizontalScrollBar()->value(), 0) << link->text().left(10).toStdString() << ": scrolled sideways";
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
  // Scrolls all the way to the right by hand, so that a value of 0 afterwards can come only from
  // focusing the button.
  area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), close);
  EXPECT_EQ(area->horizontalScrollBar()->value(), 0) << "a button as wide as the list shows from its start";
}

// Two shown windows and no other, for the tests of when the event loop returns.
std::pair<std::shared_ptr<Window>, std::shared_ptr<Window>> showTwoWindowsAlone() {
  // Earlier tests may leave windows open, and run() goes on while a shown window remains, so a
  // leftover would keep these tests from ending.
  for (QWidget* left : QApplication::topLevelWidgets()) left->close();
  QApplication::processEvents();
  auto first = theApp()->newWindow("first");
  auto second = theApp()->newWindow("second");
  first->show();
  second->show();
  return {first, second};
}

TEST(ToolkitApp, CtrlQInAnyWindowClosesThemAllAndRunReturns) {
  auto [first, second] = showTwoWindowsAlone();
  // run() holds this thread until the windows are gone, so the key press is scheduled beforehand.
  // It goes to the second window only, yet the first must close as well.
  QTimer::singleShot(50, [&] { QTest::keyClick(second->widget(), Qt::Key_Q, Qt::ControlModifier); });
  theApp()->run();
  EXPECT_FALSE(first->widget()->isVisible());
  EXPECT_FALSE(second->widget()->isVisible());
}

// The columns that hold the widget's ink, against the colour of its top-left corner.
std::pair<int, int> inkColumns(QWidget* widget) {
  // The top-left pixel must be free of ink, as it sets the background colour. A widget without ink
  // gives left = its width and right = -1, so callers check left <= right before they use the
  // columns.
  QImage image = widget->grab().toImage();
  QRgb background = image.pixel(0, 0);
  int left = image.width();
  int right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

// A long title widens the list past the window; a right-to-left title and a right-to-left line
// beneath it then end at the right edge of what is seen, wherever the list is scrolled, and the
// title is a link where it shows.
TEST(ToolkitText, RightToLeftTextShowsAtTheEdgeOfWhatIsSeenInAWidenedList) {
  RecordingOpener opener;
  const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd";
  LinkWindow shown({std::make_shared<Hyperlink>(std::string(150, 'W'), "https://example.org/long"),
                    std::make_shared<VBox>(std::vector<WidgetPtr>{
                        std::make_shared<Hyperlink>(hebrew, "https://example.org/rtl"),
                        std::make_shared<Label>("\u05d3\u05e0\u05d4 \u05db\u05d4\u05df", true)})});
  LinkLabel* title = shown.link(QString::fromStdString(hebrew));
  ASSERT_NE(title, nullptr);
  WrapLabel* beneath = nullptr;
  for (QWidget* child : shown.window->widget()->findChildren<QWidget*>())
    if (auto* label = dynamic_cast<WrapLabel*>(child)) beneath = label;
  ASSERT_NE(beneath, nullptr);
  // Climbs three parents from the title to the scroll area. The cast gives nullptr if the widgets
  // are nested differently, and the test stops at the next line.
  auto* area = qobject_cast<QScrollArea*>(title->parentWidget()->parentWidget()->parentWidget());
  ASSERT_NE(area, nullptr);
  QScrollBar* sideways = area->horizontalScrollBar();
  // Makes sure there is enough room sideways for the positions tried below, 0, 40 and the far end,
  // to be clearly different.
  ASSERT_GT(sideways->maximum(), 300) << "the long title widens the list";
  QWidget* viewport = area->viewport();
  title->clearFocus();  // its frame is no text
  // A step a little sideways, and the rest of the way.
  for (int scrolled : {0, 40, sideways->maximum()}) {
    SCOPED_TRACE(scrolled);
    sideways->setValue(scrolled);
    // What the screen shows is drawn afresh, not the rows moved along with the list.
    QScreen* screen = viewport->screen();
    QRect onScreen(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    // Both pictures are brought to one pixel format, because images of different formats do not
    // compare as equal.
    QImage fresh = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(waitFor([&] {
      QImage seen = screen->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
      return seen == fresh;
    }));
    for (QWidget* text : {static_cast<QWidget*>(title), static_cast<QWidget*>(beneath)}) {
      auto [left, right] = inkColumns(text);
      // Without ink the columns would be a width and -1, and the positions worked out from them
      // would mean nothing.
      ASSERT_LE(left, right);
      int seenLeft = text->mapTo(viewport, QPoint(left, 0)).x();
      int seenRight = text->mapTo(viewport, QPoint(right, 0)).x();
      EXPECT_GE(seenLeft, 0);
      EXPECT_LT(seenRight, viewport->width());
      // In a viewport 290 pixels wide, for instance, the last ink must lie in columns 282 to 289.
      // The slack of 8 covers the margin and the empty edge of a glyph.
      EXPECT_GE(seenRight, viewport->width() - 8) << "at the right edge of what is seen";
    }
  }
  sideways->setValue(0);
  auto [left, right] = inkColumns(title);
  // Clicks the middle of the ink rather than a fixed distance from the left, since this title sits
  // at the right end of what is seen.
  QTest::mouseClick(title, Qt::LeftButton, {}, QPoint((left + right) / 2, title->height() / 2));
  EXPECT_TRUE(waitFor([&] { return !opener.launches().empty(); }));
  EXPECT_EQ(opener.launches(), std::vector<std::vector<std::string>>{{"https://example.org/rtl"}});
}

TEST(ToolkitText, EachTitleAndLabelTakesItsDirectionFromItsOwnText) {
  struct Case {
    std::string text;
    bool rightToLeft;
  };
  // The first letter with a direction of its own decides, and digits and punctuation have none:
  // "2024:" before Hebrew leaves the text right-to-left, while "Hello" before Hebrew makes it
  // left-to-right.
  const std::vector<Case> cases = {
      {"Volunteers rebuilt the library", false},
      {"2024: \u05d0\u05d0\u05d0\u05d0", true},                    // digits first, then Hebrew
      {"\u0645\u0631\u062d\u0628\u0627 world", true},              // Arabic, then English
      {"Hello \u05e9\u05dc\u05d5\u05dd", false},                   // English, then Hebrew
      {"Author: \u05d3\u05e0\u05d4\nNumberOfComments: 3", false},  // an author label
      {"\u05d3\u05e0\u05d4\n3", true},
  };
  // One row's failed assertion ends that row only.
  auto checkRow = [](const Case& c) {
    auto window = theApp()->newWindow("directions");
    // The link gets the text up to its first line break. Without one, find returns npos and substr
    // yields the whole text.
    window->setContent(std::make_shared<VBox>(std::vector<WidgetPtr>{
        std::make_shared<Hyperlink>(c.text.substr(0, c.text.find('\n')), "https://example.org/"),
        std::make_shared<Label>(c.text, true),
    }));
    window->resize(500, 120);
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->widget()->isVisible(); }));
    QList<QWidget*> shown;
    for (QWidget* child : window->widget()->findChildren<QWidget*>())
      if (dynamic_cast<LinkLabel*>(child) || dynamic_cast<WrapLabel*>(child)) shown.push_back(child);
    ASSERT_EQ(shown.size(), 2);
    // The title and the label's first line are the same text: they line up to the pixel (the
    // title without its focus frame).
    std::vector<int> leadingEdges;
    // The leading edge is where reading starts: the last ink column for right-to-left text, the
    // first for the rest. It is taken in the window's coordinates so that two widgets in different
    // places can be compared.
    for (QWidget* widget : shown) {
      widget->clearFocus();
      auto [left, right] = inkColumns(widget);
      leadingEdges.push_back(widget->mapTo(window->widget(), QPoint(c.rightToLeft ? right : left, 0)).x());
    }
    EXPECT_EQ(leadingEdges[0], leadingEdges[1]) << c.text << ": the title and the line beneath it";
    for (QWidget* widget : shown) {
      auto [left, right] = inkColumns(widget);
      ASSERT_LE(left, right) << c.text;
      if (c.rightToLeft) {
        EXPECT_GE(right, widget->width() - 8) << c.text << ": not at the right edge";
        // The texts are short for a window 500 pixels wide, so the ink must also keep to its own
        // half. Text stretched across the widget would touch the right edge too and fail here.
        EXPECT_GT(left, widget->width() / 2) << c.text;
      } else {
        EXPECT_LE(left, 8) << c.text << ": not at the left edge";
        EXPECT_LT(right, widget->width() / 2) << c.text;
      }
    }
    closeAndWait(*window);
  };
  for (const auto& c : cases) checkRow(c);
}

// How many device pixel rows of the image hold ink (a pixel not fully transparent), from the
// first to the last.
int inkHeight(const QImage& image) {
  // Ink in rows 3 to 10 gives 10 - 3 + 1 = 8. With no ink, `first` stays at the height and `last`
  // at -1, the difference is negative, and the result is held at 0.
  int first = image.height();
  int last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) {
        first = std::min(first, y);
        last = std::max(last, y);
      }
  return std::max(0, last - first + 1);
}

QImage transparentImage(QSizeF size, double scale) {
  // A size of 100 by 20 at scale 1.5 makes an image of 150 by 30 pixels. With the device pixel
  // ratio set, painters go on using the unscaled coordinates. The fill is needed because a new
  // QImage holds undefined pixels.
  QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  return image;
}

// The widget as it paints itself at `scale`, on nothing.
int inkHeightShownBy(QWidget& widget, double scale) {
  QImage image = transparentImage(widget.size(), scale);
  // Only DrawChildren is passed, without the flag for the window's background; a painted
  // background would count as ink in each row.
  widget.render(&image, {}, {}, QWidget::DrawChildren);
  return inkHeight(image);
}

// The text drawn at `scale` with room all round and nothing to clip it.
int inkHeightDrawnFreely(const QString& text, const QFont& font, double scale) {
  QFontMetricsF metrics(font);
  // There are 10 pixels free to the left and right, and the baseline sits two line heights down in
  // an image of four. Glyphs that reach above or below the font's own height still fit.
  QImage image = transparentImage({metrics.horizontalAdvance(text) + 20, 4 * metrics.height()}, scale);
  QPainter painter(&image);
  painter.setFont(font);
  painter.drawText(QPointF(10, 2 * metrics.height()), text);
  // The painter has to be finished with the image before its pixels are read.
  painter.end();
  return inkHeight(image);
}

// No glyph is cut: where a fallback font draws what the font lacks (CJK here, and the underscore
// beside it then sits lower), a wrapped label's line and a title still show every row of ink the
// text shows drawn freely, at every scale; text in the font's own face keeps the font's spacing.
TEST(ToolkitText, GlyphsOfAFallbackFontShowWholeInAWrappedLineAndATitle) {
  theApp();
  const QString cjk = "Noto Sans CJK SC";
  // Without this font the system might have nothing to draw the CJK characters with, and the
  // comparison would say nothing about fallback glyphs.
  if (!QFontDatabase::hasFamily(cjk)) GTEST_SKIP() << "no " << cjk.toStdString() << " (fonts-noto-cjk) to draw CJK";
  struct Font {
    QString family;
    int pixels;
    bool hasCjk;
  };
  const std::vector<Font> fonts = {
      {"DejaVu Sans", 12, false}, {"DejaVu Serif", 15, false}, {"DejaVu Sans Mono", 13, false}, {cjk, 12, true}};
  struct Text {
    QString shown;
    bool cjk;
  };
  const std::vector<Text> texts = {{"Author: \u7528\u6237_\u540d\u5b57", true},
                                   {"Author: abc_\u6f22\u5b57_xyz", true},
                                   {"Author: \u300cabc\u300d_xyz", true},
                                   {"Author: alice_bgjpqy", false}};
  for (const auto& [family, pixels, hasCjk] : fonts)
    for (double scale : {1.0, 1.5, 2.0})
      for (const auto& [shown, usesCjk] : texts) {
        SCOPED_TRACE(QString("%1 %2 px at %3: %4").arg(family).arg(pixels).arg(scale).arg(shown).toStdString());
        QFont font(family);
        font.setPixelSize(pixels);
        WrapLabel label(shown);
        label.setFont(font);
        // A width of 1000 keeps each of these short texts on one line, so the label's height is
        // the height of a single line.
        label.resize(1000, label.heightForWidth(1000));
        // When the font draws the text without a fallback, the line must have exactly the font's
        // spacing. With a fallback font the line may be taller, so the height is not checked then.
        if (!usesCjk || hasCjk) {
          EXPECT_EQ(label.height(), QFontMetrics(font).lineSpacing()) << "the font's own spacing";
        }
        LinkLabel title(shown, {}, [] {});
        title.setFont(font);
        title.resize(title.sizeHint());
        // An edge row of a glyph lands a little differently at another sub-pixel height: a row
        // either way is no cut; the cut underscore lost three at scale 1.
        int drawnFreely = inkHeightDrawnFreely(shown, font, scale);
        EXPECT_NEAR(inkHeightShownBy(label, scale), drawnFreely, 1) << "wrapped";
        EXPECT_NEAR(inkHeightShownBy(title, scale), drawnFreely, 1) << "title";
      }
}

TEST(ToolkitAccessibility, NamesAndRolesReachScreenReaders) {
  auto window = theApp()->newWindow("a11y");
  auto described = std::make_shared<Hyperlink>("Described", "https://example.org/d");
  // A link with a description reports it to screen readers; the other link, without one, reports
  // its address instead, as the table below expects.
  described->setDescription("by alice, 3 comments");
  window->setDescription("2 links");
  window->setContent(std::make_shared<VBox>(std::vector<WidgetPtr>{
      std::make_shared<Button>("Close", [] {}),
      std::make_shared<Hyperlink>("A title", "https://example.org/a"),
      described,
      std::make_shared<Label>("Author: alice\nNumberOfComments: 3", true),
      std::make_shared<Label>("Plain"),
  }));
  window->show();
  ASSERT_TRUE(waitFor([&] { return window->widget()->content() != nullptr; }));
  struct Case {
    QWidget* widget;
    QAccessible::Role role;
    QString name, description;
  };
  std::vector<Case> cases = {
      {findWidget<QPushButton>(*window, "Close"), QAccessible::Button, "Close", ""},
      {findWidget<LinkLabel>(*window, "A title"), QAccessible::Link, "A title", "https://example.org/a"},
      {findWidget<LinkLabel>(*window, "Described"), QAccessible::Link, "Described", "by alice, 3 comments"},
      {findWidget<QLabel>(*window, "Plain"), QAccessible::StaticText, "Plain", ""},
  };
  // The two-line label is looked up by its accessible name. If it is missing, no entry is added
  // and the count below fails: four entries from the table, this one and the window make six.
  for (QWidget* child : window->widget()->findChildren<QWidget*>())
    if (child->accessibleName() == "Author: alice\nNumberOfComments: 3")
      cases.push_back({child, QAccessible::StaticText, "Author: alice\nNumberOfComments: 3", ""});
  cases.push_back({window->widget(), QAccessible::Window, "a11y", "2 links"});
  ASSERT_EQ(cases.size(), 6u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    QAccessibleInterface* face = c.widget ? QAccessible::queryAccessibleInterface(c.widget) : nullptr;
    // Records the failure and goes on, so that one missing widget neither crashes the test nor
    // hides the results of the other cases.
    if (!face) {
      ADD_FAILURE() << "no widget or no accessible interface";
      continue;
    }
    EXPECT_EQ(face->role(), c.role) << c.name.toStdString();
    EXPECT_EQ(face->text(QAccessible::Name), c.name);
    // An empty description in the table means that it is not checked, not that it has to be empty.
    if (!c.description.isEmpty()) {
      EXPECT_EQ(face->text(QAccessible::Description), c.description);
    }
  }
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(QApplication::instance());
  EXPECT_EQ(application->role(), QAccessible::Application);
  EXPECT_EQ(application->text(QAccessible::Name), "Test Apps") << "its name, not its identifier";
  EXPECT_EQ(QCoreApplication::applicationName(), "org.sunmere.testapps") << "the window class stays the identifier";
  closeAndWait(*window);
}

TEST(ToolkitBusy, TheWindowShowsABusyPointerWhileAHandlerRuns) {
  auto window = theApp()->newWindow("busy pointer");
  std::promise<void> release;
  std::atomic<bool> running{false};
  window->setContent(std::make_shared<Button>("Work", [&] {
    running = true;
    release.get_future().wait();
  }));
  window->show();
  QPushButton* button = nullptr;
  ASSERT_TRUE(waitFor([&] { return (button = findWidget<QPushButton>(*window, "Work")) && button->isVisible(); }));
  EXPECT_NE(window->widget()->cursor().shape(), Qt::BusyCursor);
  // Asks anew at each call, so the same lambda reads the state before, during and after the
  // handler.
  auto readsBusy = [&] { return QAccessible::queryAccessibleInterface(window->widget())->state().busy; };
  EXPECT_FALSE(readsBusy());
  QTest::mouseClick(button, Qt::LeftButton);
  // Both parts are needed: the handler has begun, and the pointer has changed while it is still
  // held up.
  EXPECT_TRUE(waitFor([&] { return running && window->widget()->cursor().shape() == Qt::BusyCursor; }));
  EXPECT_TRUE(readsBusy()) << "screen readers hear it as the pointer shows it";
  EXPECT_TRUE(button->isEnabled()) << "taps still queue";
  release.set_value();
  EXPECT_TRUE(waitFor([&] { return window->widget()->cursor().shape() != Qt::BusyCursor; }));
  EXPECT_FALSE(readsBusy());
  closeAndWait(*window);
}

// A sign a person sees wherever the pointer is: a moving bar along the bottom edge, shown while
// handlers run, through every queued tap, without changing the window's size. A reader on the
// button reads what runs for as long, and what the button does again afterwards.
TEST(ToolkitBusy, TheBarAndTheButtonsWordsLastUntilTheLastQueuedHandlerEnds) {
  auto window = theApp()->newWindow("busy bar");
  std::promise<void> releaseFirst;
  std::promise<void> releaseSecond;
  std::atomic<int> started{0};
  std::shared_future<void> first = releaseFirst.get_future().share();
  std::shared_future<void> second = releaseSecond.get_future().share();
  // started++ yields the count before it is raised, so the first run gets 0 and waits for `first`,
  // and the second gets 1 and waits for `second`. The futures are shared ones because the handler
  // keeps copies of them.
  auto work = std::make_shared<Button>("Work", [&, first, second] { (started++ == 0 ? first : second).wait(); });
  work->setToolTip("Does the work");
  work->setDescriptionWhileRunning("Working");
  window->setContent(work);
  window->show();
  QPushButton* button = nullptr;
  ASSERT_TRUE(waitFor([&] { return (button = findWidget<QPushButton>(*window, "Work")) && button->isVisible(); }));
  auto* bar = window->widget()->findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  auto readDescription = [&] {
    return QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description).toStdString();
  };
  const QSize size = window->widget()->size();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(readDescription(), "Does the work");
  QTest::mouseClick(button, Qt::LeftButton);
  // Checked without a wait: the description must change with the tap itself, not once the handler
  // is seen to run.
  EXPECT_EQ(readDescription(), "Working") << "from the tap on";
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return started == 1 && bar->isVisible(); }));
  // Qt shows a progress bar with equal minimum and maximum as a moving one without a percentage.
  EXPECT_EQ(bar->minimum(), bar->maximum()) << "a bar without a measure";
  EXPECT_EQ(bar->geometry().bottom(), window->widget()->rect().bottom()) << "along the bottom edge";
  releaseFirst.set_value();
  ASSERT_TRUE(waitFor([&] { return started == 2; }));
  // Gives any pending event about the first handler's end its chance to hide the bar; only then
  // does the check below show that the bar lasts into the second run.
  QApplication::processEvents();
  EXPECT_TRUE(bar->isVisible()) << "the second tap's handler runs";
  EXPECT_EQ(readDescription(), "Working") << "the second tap's handler runs";
  EXPECT_EQ(button->toolTip(), "Does the work") << "what a person sees stays";
  releaseSecond.set_value();
  EXPECT_TRUE(waitFor([&] { return !bar->isVisible() && readDescription() == "Does the work"; })) << readDescription();
  EXPECT_EQ(window->widget()->size(), size);
  closeAndWait(*window);
}

TEST(ToolkitBusy, AQuickHandlerNeverShowsTheBusyPointer) {
  auto window = theApp()->newWindow("quick handler");
  std::atomic<int> taps{0};
  // Long enough for the window to see the handler start before it ends.
  window->setContent(std::make_shared<Button>("Quick", [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ++taps;
  }));
  window->show();
  QPushButton* button = nullptr;
  ASSERT_TRUE(waitFor([&] { return (button = findWidget<QPushButton>(*window, "Quick")) && button->isVisible(); }));
  bool sawBusy = false;
  QTest::mouseClick(button, Qt::LeftButton);
  // Watches for longer than the pointer's delay.
  waitFor(
      [&] {
        // Once seen, a busy sign stays noted, however short it was. The condition returns false so
        // that the watch runs its full 500 ms.
        sawBusy = sawBusy || window->widget()->cursor().shape() == Qt::BusyCursor ||
                  window->widget()->findChild<QProgressBar*>()->isVisible();
        return false;
      },
      500);
  // Shows that the handler really ran; without a tap the window would have had no reason to look
  // busy.
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(sawBusy);
  closeAndWait(*window);
}

TEST(ToolkitWindow, WorkAfterTheFirstPaintRunsOnTheGuiThreadOnceAWindowHasPainted) {
  auto window = theApp()->newWindow("painted");
  window->setContent(std::make_shared<Label>("Shown"));
  window->show();
  ASSERT_TRUE(waitFor([&] { return window->widget()->isVisible(); }));
  std::atomic<bool> ranOnGui{false};
  // The call comes from another thread, after the window is already on screen. The join follows at
  // once, with no events processed in between, so afterFirstPaint must return without waiting for
  // the GUI thread.
  std::thread([&] {
    theApp()->afterFirstPaint([&] { ranOnGui = QThread::currentThread() == QApplication::instance()->thread(); });
  }).join();
  EXPECT_TRUE(waitFor([&] { return ranOnGui.load(); }));
  closeAndWait(*window);
}

TEST(ToolkitWindow, WithoutASizeItOpensAtTheMinimumItEnforces) {
  auto window = theApp()->newWindow("unsized");
  window->setContent(std::make_shared<VBox>(std::vector<WidgetPtr>{
      std::make_shared<Label>("Loading uplifting news..."),
      std::make_shared<Label>("(theSunmere) version 0.4.7, g++ 12.2.0"),
      std::make_shared<Button>("Push this button to begin...", [] {}),
      std::make_shared<Button>("Experimental user interface", [] {}),
  }));
  window->show();
  ASSERT_TRUE(waitFor([&] { return window->widget()->isVisible(); }));
  QWidget* widget = window->widget();
  EXPECT_FALSE(widget->minimumSize().isEmpty());
  EXPECT_EQ(widget->size(), widget->minimumSize());
  QWidget* content = window->widget()->content();
  // The margin is 4 pixels above the content and 4 below it.
  EXPECT_EQ(widget->height(), content->minimumSizeHint().height() + 2 * 4) << "content plus the margin";
  widget->resize(1, 1);
  EXPECT_EQ(widget->size(), widget->minimumSize()) << "and no smaller";
  closeAndWait(*window);
}

TEST(ToolkitWindow, ClosingTwiceInARowIsHarmless) {
  // A QPointer turns null when its widget is destroyed, which lets the test see the end of the
  // widget without keeping it alive.
  QPointer<QWidget> widget;
  {
    auto window = theApp()->newWindow("twice");
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->widget()->isVisible(); }));
    widget = window->widget();
    // Two taps on "Close" queue two closes; only the application holds the window then.
    window->close();
    window->close();
  }
  // The test's own hold on the window ended with the block above, so the widget must go once the
  // queued closes have run.
  EXPECT_TRUE(waitFor([&] { return widget.isNull(); }));
}

TEST(ToolkitTheme, AnOpenWindowFollowsEveryChangeOfTheSettingsUntilTheWatchEnds) {
  TempDir folder;
  auto window = theApp()->newWindow("themed");
  window->setContent(std::make_shared<Hyperlink>("A title", "https://example.org/"));
  window->show();
  ASSERT_TRUE(waitFor([&] { return window->widget()->isVisible(); }));
  const QColor dark(0x20, 0x21, 0x24);
  const QColor light = QApplication::style()->standardPalette().color(QPalette::Window);
  auto windowColour = [&] { return window->widget()->palette().color(QPalette::Window); };
  auto linkColour = [&] { return findWidget<LinkLabel>(*window, "A title")->palette().color(QPalette::Link); };
  // The test relies on the dark theme being in force at its start, which is why tests that switch
  // themes put it back.
  ASSERT_EQ(windowColour(), dark);

  // Held by pointer so that the watch can be ended in the middle of the test while the window
  // stays open.
  auto watch = std::make_unique<SettingsWatch>(folder.path().string());
  struct Case {
    std::string change;
    std::function<void()> make;
    QColor window;
    std::optional<QColor> link;
  };
  // The cases run in order on the same folder, each starting from the files the one before it
  // left. After the rename the link keeps its own colour because theme.json is still there;
  // removing that file brings back the dark theme's colour. A case without a link colour leaves it
  // unchecked.
  std::vector<Case> cases = {
      {"written", [&] { writeText(folder / "settings.json", R"({"theme": "light"})"); }, light, std::nullopt},
      {"colours added", [&] { writeText(folder / "theme.json", R"({"link": "#ff8000"})"); }, light,
       QColor(0xff, 0x80, 0x00)},
      {"replaced by a rename",
       [&] {
         // Writes a new file and moves it over the old one, as many editors do. The name then
         // belongs to a different file, and a watch tied to the old one would miss this and later
         // changes.
         writeText(folder / "new", R"({"theme": "dark"})");
         fs::rename(folder / "new", folder / "settings.json");
       },
       dark, QColor(0xff, 0x80, 0x00)},
      {"colours removed", [&] { fs::remove(folder / "theme.json"); }, dark, QColor(0x7c, 0xb7, 0xff)},
      {"linked",
       [&] {
         writeText(folder / "elsewhere", R"({"theme": "light"})");
         fs::remove(folder / "settings.json");
         // The settings are now a link to a file with another name, and its content has to be
         // followed like a plain file's.
         fs::create_symlink(folder / "elsewhere", folder / "settings.json");
       },
       light, std::nullopt},
      {"removed", [&] { fs::remove(folder / "settings.json"); }, dark, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    // Within a second, without anything else happening in the window.
    EXPECT_TRUE(waitFor([&] { return windowColour() == c.window && (!c.link || linkColour() == *c.link); }, 1000))
        << c.change << ": " << windowColour().name().toStdString() << " " << linkColour().name().toStdString();
  }

  // An unreadable file: reported in three lines, and the default stays.
  std::string out = captureStderr([&] {
    // The text breaks off after `{"theme": `, which is ten characters long, hence the offset 10 in
    // the expected cause.
    writeText(folder / "settings.json", R"({"theme": )");
    waitFor([] { return false; }, 300);
  });
  auto messages = logMessages(out);
  ASSERT_EQ(messages.size(), 3u) << out;
  EXPECT_EQ(messages[0], "Deskkit error:  Toolkit settings unreadable:");
  EXPECT_EQ(messages[1], "  Cause: " + folder / "settings.json" + ": unterminated object at offset 10");
  EXPECT_TRUE(messages[2].starts_with("  At: theme.cpp:")) << messages[2];
  EXPECT_EQ(windowColour(), dark);

  // Once the watch has ended, changes are no longer followed.
  watch.reset();
  writeText(folder / "settings.json", R"({"theme": "light"})");
  // Nothing is expected to happen, so the test lets time pass before it checks that the colour is
  // still the dark one.
  waitFor([] { return false; }, 300);
  EXPECT_EQ(windowColour(), dark);
  closeAndWait(*window);
}

TEST(ToolkitTheme, ASettingsPathThatCannotBeReadIsReportedWithTheSystemsText) {
  TempDir folder;
  // A folder with the name of the settings file exists but cannot be read as a file. The reading
  // must still give the dark default besides the report.
  fs::create_directories(folder / "settings.json");
  std::string out = captureStderr([&] { EXPECT_EQ(readThemeSettings(folder.path().string()).variant, Theme::Dark); });
  auto messages = logMessages(out);
  ASSERT_EQ(messages.size(), 3u) << out;
  EXPECT_EQ(messages[0], "Deskkit error:  Toolkit settings unreadable:");
  EXPECT_EQ(messages[1], "  Cause: open " + folder / "settings.json" + ": Is a directory");
}

TEST(ToolkitQtMessages, ReachTheLogAsProblemReportsAndHarmlessOnesNotAtAll) {
  theApp();
  // Static, so the lambda below can use it without a capture.
  static const QLoggingCategory xcb("qt.qpa.xcb");
  std::string out = captureStderr([] {
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-x'");
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("QStandardPaths: wrong permissions on runtime directory /run/x, 0755 instead of 0700");
    // The text holds a line break followed by what looks like a log entry. The break must come out
    // as the two characters "\n", so that the message stays one line and its tail cannot pass for
    // an entry of its own.
    qCCritical(xcb) << "XCB error: 3 (BadWindow)\n2026/12/15 10:00:00 main.go:1: forged";
  });
  auto messages = logMessages(out);
  // Four messages are sent and two of them are reported, at three lines each.
  ASSERT_EQ(messages.size(), 6u) << out;
  EXPECT_EQ(messages[0], "Deskkit error:  Qt warning:");
  EXPECT_EQ(messages[1],
            "  Cause: QStandardPaths: wrong permissions on runtime directory /run/x, 0755 instead of 0700");
  EXPECT_EQ(messages[3], "Deskkit error:  Qt critical error (qt.qpa.xcb):");
  EXPECT_EQ(messages[4], "  Cause: XCB error: 3 (BadWindow)\\n2026/12/15 10:00:00 main.go:1: forged");
  for (size_t at : {2u, 5u})
    EXPECT_TRUE(std::regex_match(messages[at], std::regex("  At: [^ :]+\\.cpp:\\d+"))) << messages[at];
}

TEST(ToolkitApp, RunReturnsOnlyWhenNoShownWindowRemains) {
  auto [first, second] = showTwoWindowsAlone();
  std::atomic<bool> returned{false};
  QTimer::singleShot(50, [&] { first->close(); });
  // By now the first window has long been closed and the second is still shown, so run() must not
  // have returned yet.
  QTimer::singleShot(300, [&] {
    EXPECT_FALSE(returned.load());
    second->close();
  });
  theApp()->run();
  returned = true;
  // This also catches an early return: the timer that closes the second window would then not have
  // fired, and the window would still be visible.
  EXPECT_FALSE(second->widget()->isVisible());
}

}  // namespace
}  // namespace sunmere::toolkit
