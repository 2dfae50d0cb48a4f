#include "reddit/records.h"

#include "log/address_redaction.h"
#include "log/log.h"

namespace sunmere::reddit {

std::string CommunityRecord::printedForm() const {
  return "CommunityRecord{id:" + log::quoted(id) + " name:" + log::quoted(displayNamePrefixed) +
         " created_utc:" + (created ? std::to_string(*created) : "unset") +
         " subscribers:" + std::to_string(subscribers) + " title:" + log::quoted(title) + "}";
}

std::string PostRecord::printedForm() const {
  return "PostRecord{id:" + log::quoted(id) + " title:" + log::quoted(title) +
         " url:" + log::quoted(log::redactAddress(url)) + " author:" + log::quoted(author) +
         " num_comments:" + std::to_string(numberOfComments) + "}";
}

std::string printedForm(const Page& page) {
  std::string out = "[";
  for (size_t i = 0; i < page.size(); ++i) out += (i ? " " : "") + page[i].printedForm();
  return out + "]";
}

}  // namespace sunmere::reddit
