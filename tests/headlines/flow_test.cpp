// The whole flow headless: real windows on Qt's offscreen platform, a real server on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <regex>
#include <thread>

#include "capture_stderr.h"
#include "fakes/fake_api_server.h"
#include "headlines/plugin_reddit_login.h"
#include "listing_json.h"
#include "recording_opener.h"
#include "reddit/client.h"
#include "temp_dir.h"
#include "toolkit/details/link_label.h"
#include "toolkit/details/wrap_label.h"

namespace sunmere::headlines {
namespace {

using namespace std::chrono_literals;

// One post as the window presents it, read back from the Qt widgets by rowsOf. `author` holds the
// whole text under the title, so the comment count is part of it.
struct Row {
  std::string title, target, description, author;
};

// Title, URL and author are pasted in unescaped, so a caller passes text that is already valid
// inside a JSON string, with a quote written as \". Every post gets the id "x", which is the id
// the log then names.
std::string postJson(const std::string& title, const std::string& url, int comments,
                     const std::string& author = "alice") {
  return R"({"kind":"t3","data":{"id":"x","title":)" + std::string("\"") + title + R"(","url":")" + url +
         R"(","author":")" + author + R"(","num_comments":)" + std::to_string(comments) + "}}";
}

std::string listingOfPosts(const std::vector<std::string>& posts) {
  std::string children;
  for (const auto& post : posts) children += (children.empty() ? "" : ",") + post;
  return listingJson(children);
}

// The toolkit's own widget classes carry no meta-object, so findChildren cannot tell them apart.
template <typename T>
QList<T*> widgetsOf(QWidget* window) {
  // Keeps the order findChildren gives, which rowsOf relies on when it pairs links with labels by
  // index.
  QList<T*> found;
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* widget = dynamic_cast<T*>(child)) found.push_back(widget);
  return found;
}

// Gives each test its own configuration folder, loopback server and application. A test may
// replace a route of the sample feed before it runs a flow, as later routes take precedence; it
// then runs the flow, picks up the new window and checks widgets, log and server requests.
class HeadlinesFlow : public testing::Test {
 protected:
  void SetUp() override {
    // The environment is complete before the client and the application are created, so both find
    // the temporary folder and the fake server.
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    // The expected log lines print the creation time as "+0000 UTC", whatever the zone of the
    // machine.
    setenv("TZ", "UTC", 1);
    serveSampleFeed(server_);
    setenv("SUNMERE_API_BASE", server_.base().c_str(), 1);
    reddit::createProcessClient();
    app_ = startApp();
  }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    QApplication::processEvents();
  }

  std::shared_ptr<toolkit::App> startApp() {
    auto app = toolkit::App::create("org.sunmere.flowtest", "Flow Test");
    EXPECT_TRUE(app.has_value());
    return *app;
  }
  std::string preferencesPath() const { return app_->storageRootPath() + "/preferences.json"; }

  // Runs one flow on a worker, as the main window's dispatch thread would.
  void runFlowUncaptured() {
    // The test's own thread is the GUI thread and has to keep handling events until the flow is
    // done: the flow creates its window through runOnGui, which would wait forever if this thread
    // went straight to the join.
    std::atomic<bool> done{false};
    std::thread flow([&] {
      pluginRedditLogin(reddit::RequestContext{}, "(theSunmere) version 0.4.7", "UpliftingNews", app_,
                        preferencesPath(), 20ms);
      done = true;
    });
    while (!done) QTest::qWait(5);
    flow.join();
    // The flow may end before the GUI thread has handled what it posted last, such as content or
    // the showing of a window.
    QTest::qWait(50);
  }
  // Returns the flow's log. The death tests call runFlowUncaptured instead, because a capture
  // inside the child would keep the output from the matcher.
  std::string runFlow() {
    return captureStderr([&] { runFlowUncaptured(); });
  }

  // Finds the visible headers window not handed out before, so a test that runs several flows gets
  // the latest even while earlier windows stay open. Returns null when there is none, which
  // callers assert on before using it.
  QWidget* newestHeadersWindow() {
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->windowTitle() == "win4 Headers" && widget->isVisible() && !shown_.contains(widget)) found = widget;
    shown_.insert(found);
    return found;
  }

  // Pairs the i-th link with the i-th wrapping label. Uneven counts fail the expectation, and the
  // loop stops at the shorter list instead of reading past it.
  std::vector<Row> rowsOf(QWidget* window) {
    std::vector<Row> rows;
    auto links = widgetsOf<toolkit::LinkLabel>(window);
    auto labels = widgetsOf<toolkit::WrapLabel>(window);
    EXPECT_EQ(links.size(), labels.size());
    for (qsizetype i = 0; i < links.size() && i < labels.size(); ++i)
      rows.push_back({links[i]->text().toStdString(), links[i]->target().toStdString(),
                      links[i]->accessibleDescription().toStdString(), labels[i]->accessibleName().toStdString()});
    return rows;
  }

  // Members are destroyed in reverse order, so the application goes first and can still write
  // pending preferences into the folder.
  TempDir config_;
  FakeApiServer server_;
  std::shared_ptr<toolkit::App> app_;
  std::set<QWidget*> shown_;
};

// Keeps the lines other than the per-row ones, which are counted instead.
std::vector<std::string> flowLines(const std::string& out, int& rowLines) {
  std::vector<std::string> lines;
  rowLines = 0;
  for (auto& message : logMessages(out)) {
    if (message.starts_with("Wrapping: ") || message.starts_with("Label{") || message.starts_with("VBox[")) {
      ++rowLines;
      continue;
    }
    // These lines carry whole records, so only their prefix is compared; tests that care about the
    // contents search the raw output.
    for (const char* prefix : {"header  ", "items  ", "itemAnchors  ", "item4 "})
      if (message.starts_with(prefix)) message = std::string(prefix) + "...";
    lines.push_back(message);
  }
  return lines;
}

// The first run starts without a preferences file and logs the setup of the defaults; the later
// run finds the file and skips those lines.
TEST_F(HeadlinesFlow, FirstAndLaterRunsLogEveryStepInOrder) {
  int rowLines = 0;
  std::string root = app_->storageRootPath();
  std::string first = runFlow();
  // The cursor starts as a single space, hence the trailing blanks after "resp.After". The page
  // fetched with it then supplies t3_p1x19, the cursor stored for the next run.
  EXPECT_EQ(flowLines(first, rowLines),
            (std::vector<std::string>{
                "pluginRedditLogin begin",
                preferencesPath() + " does NOT exist, sleep",
                "Preferences path " + root,
                "Preferences InitWithFallback 21",
                "Preferences ApplicationLuckyNumber 21",
                "Preferences RegularExpression ",
                "Preferences NOT present!",
                "Preferences SetString resp.After  ",
                "r/UpliftingNews was created on 2011-06-03 00:38:43 +0000 UTC and has 19876543 subscribers.",
                "",
                "header  ...",
                "runItemsLogin Preferences",
                "Preferences resp.After  ",
                "Preferences SetString resp.After t3_p1x19",
                "return after SetString",
                "items  ...",
                "itemAnchors  ...",
                "item4 ...",
                preferencesPath() + " exists",
                "pluginRedditLogin end",
            }));
  // Twenty posts a page, with four counted lines for each.
  EXPECT_EQ(rowLines, 20 * 4);
  // The anchors come from the second page: the flow queries again with the cursor it has just
  // stored, while the window shows the first page.
  EXPECT_NE(first.find("itemAnchors  [PostRecord{id:\"p2x00\""), std::string::npos);
  EXPECT_NE(first.find("item4 VBox[Button{\"Close\"} VBox[Hyperlink{"), std::string::npos);

  std::string later = runFlow();
  auto lines = flowLines(later, rowLines);
  // Fatal, because the checks below index up to lines[3].
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], preferencesPath() + " exists");
  EXPECT_EQ(lines[2], "Preferences path " + root);
  EXPECT_EQ(lines[3], "r/UpliftingNews was created on 2011-06-03 00:38:43 +0000 UTC and has 19876543 subscribers.");
  // The later run starts from the cursor the first one stored, not from the space.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Preferences resp.After t3_p1x19"), lines.end());
}

TEST_F(HeadlinesFlow, TheWindowShowsOneRowPerPostOfThePageOnly) {
  runFlow();
  QWidget* window = newestHeadersWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(680, 600));
  auto buttons = window->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), "Close");
  auto rows = rowsOf(window);
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows[0].target, "https://www.example-news.org/stories/p1x00");
  // Ampersands and angle brackets appear literally, neither taken as markup nor as a mnemonic.
  EXPECT_EQ(rows[3].title, "Town & gown: students <3 their new library > the old one");
  EXPECT_TRUE(std::regex_match(rows[0].author, std::regex("Author: [a-z_0-9]+\nNumberOfComments: [0-9]+")));
  EXPECT_TRUE(rows[5].author.ends_with("\nNumberOfComments: 0")) << rows[5].author;

  // Keyboard order: "Close", then the links in the order of the rows.
  QApplication::setActiveWindow(window);
  // Starts from "Close" explicitly, since the window opens with the focus on the first link; the
  // first Tab must then land on links[0].
  buttons[0]->setFocus();
  auto links = widgetsOf<toolkit::LinkLabel>(window);
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), links[i]) << "Tab " << i + 1;
  }

  QPointer<QWidget> closing(window);  // a closed window is deleted
  // The click only queues the handler, so the window is still open when this returns and the next
  // line waits for it.
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !closing || !closing->isVisible(); }, 3000)) << "Close closes the window";
}

// Covers titles that look like markup, an overlong title, URLs that must not be opened and one
// that needs normalising, all in a single page so that their places in the list are checked too.
TEST_F(HeadlinesFlow, EdgeCasePagesShowAsTheyShould) {
  std::string longTitle(400, 'W');
  server_.onJson("/r/UpliftingNews/top",
                 listingOfPosts({postJson("<b>bold?</b> &amp;lt; Fish &amp; chips", "https://example.org/a", 0, "bob"),
                                 postJson(longTitle, "https://example.org/long", 3),
                                 postJson("unparsable", "http://[::1", 1), postJson("file", "file:///etc/passwd", 1),
                                 postJson("script", "javascript:alert(1)", 1), postJson("option", "-https://x.org", 1),
                                 postJson("written back", "https://example.org/wiki/Müller <b>\\\"q\\\"", 1)}));
  std::string out = runFlow();
  QWidget* window = newestHeadersWindow();
  ASSERT_NE(window, nullptr);
  auto rows = rowsOf(window);
  ASSERT_EQ(rows.size(), 7u);
  // Entities are decoded exactly once: "&amp;lt;" becomes "&lt;" and not "<", while the literal
  // "<b>" stays visible text.
  EXPECT_EQ(rows[0].title, "<b>bold?</b> &lt; Fish & chips");
  EXPECT_EQ(rows[0].author, "Author: bob\nNumberOfComments: 0");
  EXPECT_EQ(rows[0].target, "https://example.org/a");
  // Rows 2 to 5 are the unparsable, file, script and option URLs. They keep their place in the
  // list but have no target to open.
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(rows[i].target, "") << rows[i].title;
  // What a screen reader reads after each title: what the author label shows, and where the
  // title stands in the list; and of the window as it opens, how many posts it lists.
  EXPECT_EQ(rows[0].description, "by bob, 0 comments, 1 of 7");
  EXPECT_EQ(rows[1].description, "by alice, 3 comments, 2 of 7");
  // A single comment takes the singular, and a refused URL is neither read out nor left out of the
  // count of seven.
  EXPECT_EQ(rows[2].description, "by alice, 1 comment, 3 of 7") << "also without a target";
  EXPECT_EQ(rows[6].description, "by alice, 1 comment, 7 of 7");
  EXPECT_EQ(window->accessibleDescription(), "7 posts");
  auto messages = logMessages(out);
  auto has = [&](const std::string& line) {
    return std::find(messages.begin(), messages.end(), line) != messages.end();
  };
  // Accepts either message, because an address can fail in parsing or be refused afterwards; both
  // quote the address.
  auto named = [&](const std::string& url) {
    return std::any_of(messages.begin(), messages.end(), [&](const std::string& line) {
      return (line.starts_with("url.Parse err ") || line.starts_with("Refusing to open post URL ")) &&
             line.find("\"" + url + "\"") != std::string::npos;
    });
  };
  for (const char* url : {"http://[::1", "file:///etc/passwd", "javascript:alert(1)", "-https://x.org"})
    EXPECT_TRUE(named(url)) << url << "\n" << out;
  EXPECT_TRUE(has("Refusing to open post URL \"file:///etc/passwd\": only http and https links are opened"));
  // Records, row and list alike print the title as it came.
  std::string sent = "\"<b>bold?</b> &amp;lt; Fish &amp; chips\"";
  for (const std::string& form :
       {"title:" + sent, "VBox[Hyperlink{" + sent, "item4 VBox[Button{\"Close\"} VBox[Hyperlink{" + sent})
    EXPECT_NE(out.find(form), std::string::npos) << form;
  EXPECT_EQ(out.find("Fish & chips"), std::string::npos) << "the log shows a decoded title";

  // Tapping every title launches the opener only for the plain web addresses, each with
  // exactly its normalised address, and leaves no zombie behind.
  RecordingOpener opener;
  // Clicks close to the left edge, where the title starts: the long title widens the rows, so the
  // middle of a row can lie far beyond a short title.
  for (auto* link : widgetsOf<toolkit::LinkLabel>(window))
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
  EXPECT_TRUE(QTest::qWaitFor([&] { return opener.launches().size() >= 3; }, 3000));
  // Three launches are expected from seven clicks. The extra wait gives a wrong fourth one time to
  // show up before the list is compared.
  QTest::qWait(200);
  auto launches = opener.launches();  // the openers run side by side, in any order
  std::sort(launches.begin(), launches.end());
  // The third address shows the normalising: "ü" becomes its UTF-8 bytes %C3%BC, the space %20,
  // and brackets and quotes are escaped as well.
  EXPECT_EQ(launches,
            (std::vector<std::vector<std::string>>{{"https://example.org/a"},
                                                   {"https://example.org/long"},
                                                   {"https://example.org/wiki/M%C3%BCller%20%3Cb%3E%22q%22"}}));
  EXPECT_EQ(countZombieChildren(), 0);

  // The long title widens the list, which scrolls sideways; the labels follow the list.
  auto* area = window->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->horizontalScrollBar()->maximum() > 0);
  auto labels = widgetsOf<toolkit::WrapLabel>(window);
  EXPECT_EQ(labels[0]->width(), area->widget()->width());
  // The window is 680 wide, so wider content proves that the title stretched the list instead of
  // being cut to fit.
  EXPECT_GT(area->widget()->width(), 680);
}

TEST_F(HeadlinesFlow, EveryPostGetsItsRowUpToAThousand) {
  struct Case {
    int posts;
    size_t rows;
    std::string cut;  // the log line for the posts left out
  };
  // 150 posts exceed the usual page of twenty without reaching the limit; 1001 is one past the
  // limit, so exactly one post must be dropped and reported.
  std::vector<Case> cases = {
      {150, 150, ""},
      {1001, 1000, "Headers list: the page holds 1001 posts; showing the first 1000, 1 left out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.posts) + " posts");
    std::vector<std::string> posts;
    posts.reserve(static_cast<size_t>(c.posts));
    for (int i = 0; i < c.posts; ++i)
      posts.push_back(postJson("post " + std::to_string(i), "https://example.org/" + std::to_string(i), i));
    // 100 * 1024 gives the 102400 bytes that the log line below names.
    posts[0] = postJson("huge author", "https://example.org/0", 0, std::string(size_t{100} * 1024, 'a'));
    posts[1] = postJson(std::string(size_t{3} * 1024 * 1024, 'T'), "https://example.org/1", 1);
    server_.onJson("/r/UpliftingNews/top", listingOfPosts(posts));
    std::string out = runFlow();
    QWidget* window = newestHeadersWindow();
    ASSERT_NE(window, nullptr);
    auto rows = rowsOf(window);
    ASSERT_EQ(rows.size(), c.rows);
    // Posts are numbered from zero, so with 1001 posts the last row is "post 999".
    EXPECT_EQ(rows.back().title, "post " + std::to_string(c.rows - 1));
    EXPECT_EQ(rows.back().target, "https://example.org/" + std::to_string(c.rows - 1));
    std::string count = std::to_string(c.rows);
    // The place counts the rows shown, not the posts received: the last of 1001 posts reads "1000
    // of 1000".
    std::string place = count;
    place.append(" of ").append(count);
    EXPECT_TRUE(rows.back().description.ends_with(place)) << rows.back().description;
    EXPECT_EQ(window->accessibleDescription().toStdString(), count + " posts") << "the rows it shows";
    // The three-megabyte title is cut to 4096 characters plus an ellipsis in the window alone; the
    // log check at the end of the loop still finds it whole.
    EXPECT_EQ(rows[1].title, std::string(4096, 'T') + "\u2026");
    // A name far past any the service allows shows its start; the log keeps it whole.
    EXPECT_EQ(rows[0].author, "Author: " + std::string(4096, 'a') + "\u2026\nNumberOfComments: 0");
    auto messages = logMessages(out);
    auto has = [&](const std::string& line) {
      return std::find(messages.begin(), messages.end(), line) != messages.end();
    };
    // Counts by the common start of the message, so a cut reported twice, or reported for the page
    // of 150, fails as well.
    auto cuts = std::count_if(messages.begin(), messages.end(), [](const std::string& line) {
      return line.starts_with("Headers list: the page holds ");
    });
    EXPECT_EQ(cuts, c.cut.empty() ? 0 : 1);
    if (!c.cut.empty()) {
      EXPECT_TRUE(has(c.cut));
    }
    EXPECT_TRUE(has("Headers list: the author name of post \"x\" holds 102400 bytes; the window shows its first 4096"));
    auto items = std::find_if(messages.begin(), messages.end(),
                              [](const std::string& line) { return line.starts_with("items  "); });
    ASSERT_NE(items, messages.end());
    // For 1001 posts this is "post 1000", which has no row in the window but must still be among
    // the logged records.
    EXPECT_NE(items->find("title:\"post " + std::to_string(c.posts - 1) + "\""), std::string::npos)
        << "the page's records stay whole";
    EXPECT_NE(items->find(std::string(size_t{3} * 1024 * 1024, 'T')), std::string::npos);
  }
}

TEST_F(HeadlinesFlow, TheWindowOpensWithFocusOnTheFirstLinkWhichSpaceOpens) {
  RecordingOpener opener;
  runFlow();
  QWidget* window = newestHeadersWindow();
  ASSERT_NE(window, nullptr);
  // The flow asks for the focus before the window is active; it takes effect once the window
  // becomes active.
  QApplication::setActiveWindow(window);
  auto links = widgetsOf<toolkit::LinkLabel>(window);
  ASSERT_FALSE(links.empty());
  EXPECT_EQ(QApplication::focusWidget(), links[0]);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !opener.launches().empty(); }, 3000));
  EXPECT_EQ(opener.launches(), (std::vector<std::vector<std::string>>{{"https://www.example-news.org/stories/p1x00"}}));
  // Space would also press "Close" if that had the focus, so the window must still be open.
  EXPECT_TRUE(window->isVisible()) << "Space closed the window";
}

// Without posts there is no link to focus, and the focus falls to the only button.
TEST_F(HeadlinesFlow, AnEmptyPageShowsOnlyCloseWhichHasTheFocus) {
  server_.onJson("/r/UpliftingNews/top", listingOfPosts({}));
  runFlow();
  QWidget* window = newestHeadersWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(rowsOf(window).empty());
  EXPECT_EQ(window->accessibleDescription(), "No posts");
  auto buttons = window->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  QApplication::setActiveWindow(window);
  EXPECT_EQ(QApplication::focusWidget(), buttons[0]);
}

// Runs three flows over the three sample pages, the third with a new application on the same
// folder.
TEST_F(HeadlinesFlow, TheCursorMovesOnePagePerFlowAlsoAcrossARestart) {
  runFlow();
  runFlow();
  // A restart: the old application ends first (writing a change still in its quiet span), then a
  // new one reads the stored cursor back from the file.
  app_.reset();
  // Assigned only after the reset: a plain assignment would create the new application while the
  // old one still existed.
  app_ = startApp();
  runFlow();
  // Each flow queries twice, first with the stored cursor and then with the one from the page just
  // received. The initial space is encoded as "+". The third flow reaches the last page, whose
  // cursor is empty, so its second query has no "after" at all.
  EXPECT_EQ(server_.queriesOf("/top"),
            (std::vector<std::string>{"after=+&limit=20&t=all", "after=t3_p1x19&limit=20&t=all",
                                      "after=t3_p1x19&limit=20&t=all", "after=t3_p2x19&limit=20&t=all",
                                      "after=t3_p2x19&limit=20&t=all", "limit=20&t=all"}));
  EXPECT_EQ(readText(preferencesPath()), "{\"resp.After\":\"\"}\n");
}

TEST_F(HeadlinesFlow, FailedQueriesEndTheProcessAndStoreNothing) {
  // A forked child reaches the same server and writes to the same folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  // Starts with a known cursor, so the final comparison notices any write by the failing flow.
  writeText(preferencesPath(), "{\"resp.After\":\"t3_p1x19\"}\n");
  app_ = startApp();
  // Fails the very first request; the server's threads in the parent go on answering while the
  // child runs the flow.
  server_.onJson("/r/UpliftingNews/about", R"({"message": "Service Unavailable"})", 503);
  std::string aboutError = "GET " + server_.base() + "/r/UpliftingNews/about: 503 Service Unavailable";
  std::string escaped = std::regex_replace(aboutError, std::regex(R"([.?*+()\[\]{}])"), R"(\$&)");
  EXPECT_EXIT(runFlowUncaptured(), testing::ExitedWithCode(1),
              "runHeaderLogin\\(RequestContext\\{background\\}, \"UpliftingNews\"\\) Failure\\{text:\"" + escaped +
                  "\"\\}\n.*: " + escaped + "\n$");
  EXPECT_EQ(readText(preferencesPath()), "{\"resp.After\":\"t3_p1x19\"}\n");
}

TEST_F(HeadlinesFlow, AFailedPageEndsTheProcessAndStoresNothing) {
  // A forked child reaches the same server and writes to the same folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  writeText(preferencesPath(), "{\"resp.After\":\"t3_p1x19\"}\n");
  app_ = startApp();
  // The community summary still succeeds here, so the flow gets as far as the listing, where the
  // child's kind "t4" cannot be read.
  server_.onJson("/r/UpliftingNews/top", R"({"kind": "Listing", "data": {"children": [{"kind": "t4"}]}})");
  // The closing "$" requires the error to be the last output: nothing may be logged after it.
  EXPECT_EXIT(runFlowUncaptured(), testing::ExitedWithCode(1),
              "return after TopPosts\n.*: unrecognized kind: \"t4\"\n$");
  // The flow fails before it reaches the step that stores the next cursor, so the next start would
  // ask for the same page again.
  EXPECT_EQ(readText(preferencesPath()), "{\"resp.After\":\"t3_p1x19\"}\n");
}

}  // namespace
}  // namespace sunmere::headlines
