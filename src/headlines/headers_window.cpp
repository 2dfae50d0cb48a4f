#include "headlines/details/headers_window.h"

#include <algorithm>
#include <vector>

#include "headlines/details/link_target.h"
#include "log/address_redaction.h"
#include "log/log.h"
#include "log/utf8.h"

namespace sunmere::headlines {
namespace {

std::optional<std::string> linkTargetFor(std::string_view url) {
  auto target = safeLinkTarget(std::string(url));
  if (target) return *target;
  if (target.error().unparsable) {
    SM_LOG("url.Parse err", target.error().reason);
    SM_LOG("SetURLFromString err", target.error().reason);
  } else {
    SM_LOG("Refusing to open post URL", log::quoted(log::redactAddress(url)) + ":", target.error().reason);
  }
  return std::nullopt;
}

// A title or name far past any the service allows would hold the window for seconds at every
// layout and paint: the screen shows its start, cut at a character, the log keeps it whole.
std::string shownOnScreen(std::string_view text, const std::string& what, const reddit::PostView& post) {
  if (text.size() <= kMaxShownBytes) return std::string(text);
  size_t cut = log::characterCut(text, kMaxShownBytes);
  SM_LOG("Headers list: the " + what + " of post " + log::quoted(post.id) + " holds " + std::to_string(text.size()) +
         " bytes; the window shows its first " + std::to_string(cut));
  return std::string(text.substr(0, cut)) + "\u2026";
}

// A line beneath a title as the label shows it and as a listener on the link hears it: one
// entry each, so what is heard cannot drift from what is seen.
struct LineBeneath {
  std::string shown, heard;
};

std::vector<LineBeneath> linesBeneathTitle(const std::string& authorName, int64_t comments) {
  std::string count = std::to_string(comments);
  return {{"Author: " + authorName, "by " + authorName},
          {"NumberOfComments: " + count, count + (comments == 1 ? " comment" : " comments")}};
}

// "3 of 20": where a title stands in the list. Orca 43 says it of no link by itself, and of no
// list item either unless asked to in its settings.
std::string positionInList(size_t at, size_t count) { return std::to_string(at + 1) + " of " + std::to_string(count); }

std::string postCount(size_t count) {
  if (count == 0) return "No posts";
  return std::to_string(count) + (count == 1 ? " post" : " posts");
}

std::string joined(const std::vector<LineBeneath>& lines, std::string LineBeneath::*part, std::string_view joiner) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += joiner;
    out += line.*part;
  }
  return out;
}

}  // namespace

HeadersList buildHeadersList(const reddit::Page& posts, const std::weak_ptr<toolkit::Window>& window) {
  auto list = std::make_shared<toolkit::VBox>();
  auto close = std::make_shared<toolkit::Button>("Close", [window] {
    if (auto shown = window.lock()) shown->close();
  });
  list->append(close);
  toolkit::WidgetPtr firstFocus = close;
  size_t shown = std::min(posts.size(), kMaxRows);
  for (size_t at = 0; at < shown; ++at) {
    reddit::PostView post = posts[at];
    // The log keeps the title as it came, like the records; only the screen decodes it.
    auto link = std::make_shared<toolkit::Hyperlink>(std::string(post.title), linkTargetFor(post.url),
                                                     shownOnScreen(titleForDisplay(post.title), "title", post));
    auto lines = linesBeneathTitle(shownOnScreen(post.author, "author name", post), post.numberOfComments);
    link->setDescription(joined(lines, &LineBeneath::heard, ", ") + ", " + positionInList(at, shown));
    auto author = std::make_shared<toolkit::Label>(joined(lines, &LineBeneath::shown, "\n"), true);
    SM_LOG("Wrapping: the author label breaks its lines at whitespace");
    SM_LOG("Wrapping: a word wider than the label breaks between characters");
    SM_LOG(author->printedForm());
    auto row = std::make_shared<toolkit::VBox>(std::vector<toolkit::WidgetPtr>{link, author});
    if (firstFocus == close) firstFocus = link;
    SM_LOG(row->printedForm());
    list->append(row);
  }
  if (shown < posts.size())
    SM_LOG("Headers list: the page holds " + std::to_string(posts.size()) + " posts; showing the first " +
           std::to_string(shown) + ", " + std::to_string(posts.size() - shown) + " left out");
  return {list, firstFocus, postCount(shown)};
}

}  // namespace sunmere::headlines
