// The list of posts: a "Close" button, then a link and an author label per post.
#pragma once

#include <memory>

#include "reddit/records.h"
#include "toolkit/widgets.h"
#include "toolkit/window.h"

namespace sunmere::headlines {

inline constexpr int kHeadersWidth = 680;
inline constexpr int kHeadersHeight = 600;

// Logs each row as it is built.
std::shared_ptr<toolkit::VBox> buildHeadersList(const reddit::Page& posts, const std::weak_ptr<toolkit::Window>& window);

}  // namespace sunmere::headlines
