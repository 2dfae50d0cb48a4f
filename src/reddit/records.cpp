/*
 * Packs the kept texts of each post end to end into one buffer, cuts them out again as views, and
 * writes records as bracketed text for the log. Writing and reading a page both walk the texts
 * through visitKeptTexts, so stored lengths match up by position alone.
 */
#include "reddit/records.h"

#include "log/address_redaction.h"
#include "log/log.h"

namespace sunmere::reddit {

std::string CommunityRecord::printedForm() const {
  return "CommunityRecord{id:" + log::quoted(id) + " name:" + log::quoted(displayNamePrefixed) +
         " created_utc:" + (created ? std::to_string(*created) : "unset") +
         " subscribers:" + std::to_string(subscribers) + " title:" + log::quoted(title) + "}";
}

// The temporary view lasts until the text is built, and a record prints exactly as its view does.
std::string PostRecord::printedForm() const { return PostView{id, title, url, author, numberOfComments}.printedForm(); }

std::string PostView::printedForm() const {
  std::string out;
  appendPrintedForm(out);
  return out;
}

void PostView::appendPrintedForm(std::string& out) const {
  out += "PostRecord{id:";
  out += log::quoted(id);
  out += " title:";
  out += log::quoted(title);
  out += " url:";
  out += log::quoted(log::redactAddress(url));
  out += " author:";
  out += log::quoted(author);
  out += " num_comments:";
  out += std::to_string(numberOfComments);
  out += '}';
}

Page::Page(std::initializer_list<PostRecord> posts) {
  for (const auto& post : posts) append(post);
}

void Page::append(const PostRecord& post) {
  // The start offset must be taken before any text is added.
  Entry entry{texts_.size(), {}, post.numberOfComments};
  size_t next = 0;
  visitKeptTexts(post, [&](const std::string& text) {
    entry.textBytes[next++] = static_cast<uint32_t>(text.size());
    texts_ += text;
  });
  entries_.push_back(entry);
}

// No range check: at must be below size(). The views point into texts_, so a later append can
// leave them dangling.
PostView Page::operator[](size_t at) const {
  const Entry& entry = entries_[at];
  std::string_view texts(texts_);
  PostView post;
  // With at 10 and lengths 2 and 3, the id is bytes 10 to 11 and the title starts at 12.
  size_t offset = entry.at;
  size_t next = 0;
  visitKeptTexts(post, [&](std::string_view& text) {
    text = texts.substr(offset, entry.textBytes[next++]);
    offset += text.size();
  });
  post.numberOfComments = entry.numberOfComments;
  return post;
}

void appendPrintedForm(std::string& out, const Page& page) {
  out += '[';
  for (size_t i = 0; i < page.size(); ++i) {
    if (i) out += ' ';
    page[i].appendPrintedForm(out);
  }
  out += ']';
}

}  // namespace sunmere::reddit
