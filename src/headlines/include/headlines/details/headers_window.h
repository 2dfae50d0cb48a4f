// The list of posts: a "Close" button, then a link and an author label per post.
#pragma once

#include <memory>
#include <string>

#include "reddit/records.h"
#include "toolkit/widgets.h"
#include "toolkit/window.h"

namespace sunmere::headlines {

inline constexpr int kHeadersWidth = 680;
inline constexpr int kHeadersHeight = 600;
// A page holds the 100 posts asked for at most, plus a few stickied ones on top; ten times that
// is no honest page, and its rows would hold the window for seconds.
inline constexpr size_t kMaxRows = 1000;
// Titles run to 300 characters and names to 20; more than this is cut on screen.
inline constexpr size_t kMaxShownBytes = 4096;

struct HeadersList {
  std::shared_ptr<toolkit::VBox> box;
  // The first post's link, or "Close" when the page is empty: reading starts at the posts,
  // and a first Space must not close the window.
  toolkit::WidgetPtr firstFocus;
  // What a screen reader hears of the window as it opens, after its title: how many posts it
  // lists ("20 posts"), which also tells that they are there.
  std::string description;
};

// Logs each row as it is built; rows for the first kMaxRows posts only.
HeadersList buildHeadersList(const reddit::Page& posts, const std::weak_ptr<toolkit::Window>& window);

}  // namespace sunmere::headlines
