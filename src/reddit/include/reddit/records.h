// What the service sends back, as far as this program reads it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sunmere::reddit {

// Seconds since the Unix epoch, UTC.
using OptionalTime = std::optional<int64_t>;

struct CommunityRecord {
  std::string id, fullId;
  OptionalTime created;
  std::string url, displayName, displayNamePrefixed, title, description, type, suggestedCommentSort;
  int64_t subscribers = 0;
  std::optional<int64_t> activeUsers;
  bool adult = false, userIsModerator = false, userIsSubscriber = false, userHasFavourited = false;

  std::string printedForm() const;
};

struct PostRecord {
  std::string id, fullId;
  OptionalTime created, edited;
  std::string permalink, url, title, body;
  std::optional<bool> ownVote;
  int64_t score = 0;
  double upvoteRatio = 0;
  int64_t numberOfComments = 0;
  std::string community, prefixedCommunity, communityId;
  int64_t communitySubscribers = 0;
  std::string author, authorId;
  bool spoiler = false, locked = false, adult = false, selfPost = false, saved = false, stickied = false;

  std::string printedForm() const;
};

// What the flow uses of a post: the headers list shows these and the log prints them.
struct PostView {
  std::string_view id, title, url, author;
  int64_t numberOfComments = 0;

  std::string printedForm() const;
  void appendPrintedForm(std::string& out) const;
};

// The texts a page keeps of each post, in their order in its buffer; a record and a view name
// them alike, so a text the flow comes to use is one member of PostView and one line here.
template <typename Post, typename Visit>
constexpr void visitKeptTexts(Post& post, Visit visit) {
  visit(post.id);
  visit(post.title);
  visit(post.url);
  visit(post.author);
}

constexpr size_t countKeptTexts() {
  PostView post;
  size_t count = 0;
  visitKeptTexts(post, [&](std::string_view) { ++count; });
  return count;
}

// A page of posts as the flow keeps it: of each post only the texts it uses, one after another
// in one buffer, and a small entry. A whole record takes some 400 bytes even when its texts are
// empty, and a page at the body cap holds a third of a million posts.
class Page {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = PostView;
    using difference_type = std::ptrdiff_t;
    Iterator(const Page* page, size_t at) : page_(page), at_(at) {}
    PostView operator*() const { return (*page_)[at_]; }
    Iterator& operator++() { return ++at_, *this; }
    bool operator==(const Iterator&) const = default;

   private:
    const Page* page_;
    size_t at_;
  };

  Page() = default;
  Page(std::initializer_list<PostRecord> posts);

  void reserve(size_t posts) { entries_.reserve(posts); }
  void append(const PostRecord& post);
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  PostView operator[](size_t at) const;
  PostView front() const { return (*this)[0]; }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  // Offsets, not views: the buffer moves as it grows.
  struct Entry {
    size_t at;
    std::array<uint32_t, countKeptTexts()> textBytes;
    int64_t numberOfComments;
  };
  std::string texts_;
  std::vector<Entry> entries_;
};

// Appended in place: at the body cap a page's printed form runs to tens of MB.
void appendPrintedForm(std::string& out, const Page& page);

// One page of a listing as the flow takes it: its posts and the cursor of the page after it.
struct TopPage {
  Page posts;
  std::string after;  // empty when the service sent none
};

struct TopPostsOptions {
  int64_t limit = 0;
  std::string after;
  std::string before;
  std::string timeRange;
};

}  // namespace sunmere::reddit
