#include "reddit/details/envelope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <span>

#include "json/first_value.h"
#include "json/thread_parser.h"
#include "log/log.h"

namespace sunmere::reddit {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// clang-format off
constexpr auto kKnownKinds = std::to_array<std::string_view>({
    "t1",         "t2",         "t3",         "t5",      "t6",         "more",
    "Listing",    "wikipage",   "KarmaList",  "modaction", "LiveUpdate", "TrophyList",
    "stylesheet", "LabeledMulti", "LiveUpdateEvent", "wikipagelisting", "wikipagesettings",
    "subreddit_settings", "LabeledMultiDescription"});
// clang-format on

std::string typeName(element value) {
  switch (value.type()) {
    case element_type::ARRAY: return "array";
    case element_type::OBJECT: return "object";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: return "number";
    case element_type::STRING: return "string";
    case element_type::BOOL: return "bool";
    case element_type::NULL_VALUE: return "null";
  }
  return "value";
}

// data is empty when the key is absent or null. It refers to the parsed document and must be used
// before the parser is used again.
struct Envelope {
  std::string kind;
  std::optional<object> data;
};

// Splits a value into kind and data and rejects kinds outside kKnownKinds.
// {"kind":"t5","data":null} gives "t5" without data, which the caller has to judge; {"kind":7}
// fails with "cannot decode number as kind".
std::expected<Envelope, std::string> readEnvelope(element value) {
  object fields;
  // simdjson's get() returns an error code, so a true condition here means that the read failed.
  if (value.get_object().get(fields))
    return std::unexpected("cannot decode " + typeName(value) + " as a thing envelope");
  Envelope envelope;
  element kind;
  // A missing or null kind leaves the text empty, and the table check below then rejects it.
  if (!fields["kind"].get(kind) && !kind.is_null()) {
    std::string_view text;
    if (kind.get_string().get(text)) return std::unexpected("cannot decode " + typeName(kind) + " as kind");
    envelope.kind = text;
  }
  bool known = false;
  for (auto candidate : kKnownKinds) known = known || candidate == envelope.kind;
  if (!known) return std::unexpected("unrecognized kind: " + log::quoted(envelope.kind));
  element data;
  if (!fields["data"].get(data) && !data.is_null()) {
    object dataFields;
    if (data.get_object().get(dataFields))
      return std::unexpected("cannot decode " + typeName(data) + " as " + envelope.kind + " data");
    envelope.data = dataFields;
  }
  return envelope;
}

// The keys each record reads, sorted, so one pass over an object finds them all.
// clang-format off
constexpr auto kPostKeys = std::to_array<std::string_view>({
    "author",    "author_fullname", "created_utc", "edited",   "id",         "is_self",
    "likes",     "locked",          "name",        "num_comments", "over_18", "permalink",
    "saved",     "score",           "selftext",    "spoiler",  "stickied",   "subreddit",
    "subreddit_id", "subreddit_name_prefixed", "subreddit_subscribers", "title", "upvote_ratio", "url"});
// A key that readCommunity asks for must be listed here as well: FieldReader::find treats an
// unlisted key as absent, and the field would keep its default without an error. The same holds
// for kPostKeys and readPost.
constexpr auto kCommunityKeys = std::to_array<std::string_view>({
    "active_user_count", "created_utc", "display_name", "display_name_prefixed", "id", "name",
    "over18", "public_description", "subreddit_type", "subscribers", "suggested_comment_sort", "title",
    "url", "user_has_favorited", "user_is_moderator", "user_is_subscriber"});
// clang-format on
static_assert(std::is_sorted(kPostKeys.begin(), kPostKeys.end()));
static_assert(std::is_sorted(kCommunityKeys.begin(), kCommunityKeys.end()));

// The most keys a record reads, and of one length; the longest key is shorter than kLongest.
constexpr size_t kMaxWantedKeys = 32;
// Width of a row in KeyIndex. A table with more keys of one length fails the static_assert below,
// and this number then has to grow.
constexpr size_t kMaxKeysOfOneLength = 6;
constexpr size_t kLongest = 32;

// Whether a table fits the index below; checked when the program is compiled.
template <size_t N>
constexpr bool fitsKeyIndex(const std::array<std::string_view, N>& keys) {
  if (N > kMaxWantedKeys) return false;
  for (auto key : keys) {
    if (key.empty() || key.size() >= kLongest) return false;
    size_t sameLength = 0;
    // Counts the key itself too, so a key with a length of its own gives 1. "likes", "saved",
    // "score" and "title" give 4, within the limit of 6.
    for (auto other : keys) sameLength += other.size() == key.size();
    if (sameLength > kMaxKeysOfOneLength) return false;
  }
  return true;
}
static_assert(fitsKeyIndex(kPostKeys));
static_assert(fitsKeyIndex(kCommunityKeys));

// The wanted keys grouped by length: most keys of an object are rejected by their length.
class KeyIndex {
 public:
  template <size_t N>
  constexpr explicit KeyIndex(const std::array<std::string_view, N>& keys) : keys_(keys.data(), N) {
    for (size_t i = 0; i < N; ++i) {
      size_t length = keys[i].size();
      // Files the key's position under its length. In the post table "likes", "saved", "score" and
      // "title" fill row 5 with 6, 12, 13 and 21, and counts_[5] ends at 4.
      slots_[length][counts_[length]++] = static_cast<uint8_t>(i);
    }
  }
  size_t size() const { return keys_.size(); }
  // The key's position in the sorted list, or size() when it is not wanted.
  size_t find(std::string_view key) const {
    // Longer keys have no row; without this check the row lookup would read past the table.
    if (key.size() >= kLongest) return keys_.size();
    const auto& slots = slots_[key.size()];
    for (size_t i = 0; i < counts_[key.size()]; ++i) {
      // The first letter rejects nearly every other key of the same length without a call.
      std::string_view candidate = keys_[slots[i]];
      // front() needs a key that is not empty. An empty key selects row 0, whose count is 0
      // because fitsKeyIndex rejects empty keys, so the loop never runs for it. For "score",
      // "likes" falls at its first letter, "saved" at the full comparison, and 13 is returned.
      if (candidate.front() == key.front() && candidate == key) return slots[i];
    }
    return keys_.size();
  }

 private:
  // Refers to the key table without copying it, so the table must outlive the index.
  std::span<const std::string_view> keys_;
  // Positions fit a byte because a table holds at most kMaxWantedKeys entries.
  std::array<std::array<uint8_t, kMaxKeysOfOneLength>, kLongest> slots_{};
  std::array<uint8_t, kLongest> counts_{};
};

// Built at compile time, so a write outside a row would stop the build instead of corrupting
// memory.
constexpr KeyIndex kPostIndex(kPostKeys);
constexpr KeyIndex kCommunityIndex(kCommunityKeys);

// Reads typed fields of one object; the first mismatch is kept as the error.
class FieldReader {
 public:
  // Collects the values of the wanted keys in one pass; a key given twice keeps its first value.
  FieldReader(object fields, std::string kind, const KeyIndex& wanted) : kind_(std::move(kind)), wanted_(wanted) {
    // Keeps the values unconverted; types are checked only when a field is asked for, so a wanted
    // key of the wrong type does no harm until then.
    for (auto field : fields) {
      size_t slot = wanted_.find(field.key);
      if (slot < wanted_.size() && !found_[slot]) found_[slot] = field.value;
    }
  }

  // Copies the text out of the parser's memory. Like the other readers, it leaves the default in
  // place when the key is absent or null.
  void text(const char* key, std::string& out) {
    if (auto value = find(key)) {
      std::string_view text;
      if (value->get_string().get(text)) return mismatch(key, "string", *value);
      out = text;
    }
  }
  // Takes whole numbers only: 5 is read, while 5.0 is a double to the parser and a mismatch, as is
  // a number beyond the int64 range.
  void integer(const char* key, int64_t& out) {
    if (auto value = find(key)) {
      if (value->get_int64().get(out) || value->type() == element_type::DOUBLE) return mismatch(key, "integer", *value);
    }
  }
  // The optional is filled only once a value is found, so "not given" stays distinct from 0. A
  // mismatch leaves a 0 in it, but the record is then refused as a whole.
  void optionalInteger(const char* key, std::optional<int64_t>& out) {
    if (find(key)) integer(key, out.emplace());
  }
  // Integers are accepted as well: 1 is read as 1.0.
  void fraction(const char* key, double& out) {
    if (auto value = find(key); value && value->get_double().get(out)) mismatch(key, "number", *value);
  }
  void flag(const char* key, bool& out) {
    if (auto value = find(key); value && value->get_bool().get(out)) mismatch(key, "bool", *value);
  }
  void optionalFlag(const char* key, std::optional<bool>& out) {
    if (find(key)) flag(key, out.emplace());
  }
  // A number of seconds (truncated) or an RFC 3339 text; null or either flag for none ("edited":
  // true says that a post was edited, not when).
  void time(const char* key, OptionalTime& out) {
    auto value = find(key);
    if (!value || value->is_bool()) return;
    double seconds = 0;
    std::string_view text;
    if (!value->get_double().get(seconds)) {
      // The bound keeps the conversion below inside the int64 range, outside which it would be
      // undefined.
      if (!std::isfinite(seconds) || std::fabs(seconds) >= 0x1p62) return mismatch(key, "time", *value);
      // Truncates towards zero: 99.9 gives 99 and -1.5 gives -1.
      out = static_cast<int64_t>(std::trunc(seconds));
    } else if (!value->get_string().get(text)) {
      // A text that does not parse sets the error itself, because mismatch() words its message for
      // wrong types. An earlier error is kept here too.
      if (auto parsed = parseRfc3339(text)) out = *parsed;
      else
        error_ = error_.empty() ? "decoding " + kind_ + " field " + log::quoted(key) + ": cannot parse " +
                                      log::quoted(text) + " as RFC 3339 time"
                                : error_;
    } else {
      mismatch(key, "time", *value);
    }
  }

  const std::string& error() const { return error_; }

 private:
  // Absent and null both leave the field as it is.
  std::optional<element> find(const char* key) {
    size_t slot = wanted_.find(key);
    if (slot == wanted_.size() || !found_[slot] || found_[slot]->is_null()) return std::nullopt;
    return found_[slot];
  }
  void mismatch(const char* key, const char* wanted, element value) {
    if (error_.empty())
      error_ = "decoding " + kind_ + " field " + log::quoted(key) + ": cannot use " + typeName(value) + " as " + wanted;
  }
  // Gives seconds since 1970 in UTC and drops fractions. "1970-01-01T01:00:00.5+01:00" reads as
  // 3600 seconds of local time with an offset of 3600, so the result is 0.
  static std::optional<int64_t> parseRfc3339(std::string_view text) {
    std::tm parts{};
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int consumed = 0;
    // sscanf needs a terminated string, which a string_view does not promise.
    std::string copy(text);
    // Neither the skipped T nor %n counts as a conversion, so a full match returns 6. %n stores
    // where the seconds end, and the fraction and zone are read from there.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%*1[Tt]%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6)
      return std::nullopt;
    std::string_view rest = text.substr(static_cast<size_t>(consumed));
    if (!rest.empty() && rest.front() == '.') {
      size_t digits = 1;
      while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
      // digits starts at 1 for the point itself, so 1 here means a point with no digit after it.
      if (digits == 1) return std::nullopt;
      rest.remove_prefix(digits);
    }
    int64_t offset = 0;
    // UTC needs no shift, and offset is already 0.
    if (rest == "Z" || rest == "z") {
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
      int hours = 0;
      int minutes = 0;
      if (std::sscanf(std::string(rest.substr(1)).c_str(), "%2d:%2d", &hours, &minutes) != 2) return std::nullopt;
      // "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and "-05:30" gives -19800. The offset is
      // subtracted at the end because a zone ahead of UTC reaches the same clock time earlier.
      offset = (int64_t{hours} * 3600 + int64_t{minutes} * 60) * (rest[0] == '-' ? -1 : 1);
    } else {
      return std::nullopt;
    }
    // A second of 60 is let through for leap seconds; timegm carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // std::tm counts years from 1900 and months from 0.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the parts as UTC; mktime would apply the machine's own time zone.
    return static_cast<int64_t>(timegm(&parts)) - offset;
  }

  std::string kind_;
  const KeyIndex& wanted_;
  // Indexed like the key table: found_[i] belongs to the table's key i. Its size is why
  // fitsKeyIndex limits the number of keys.
  std::array<std::optional<element>, kMaxWantedKeys> found_{};
  std::string error_;
};

// Reads go on after a mismatch and the error is checked once at the end. When several fields are
// wrong, the order of the reads decides which one is reported.
std::expected<CommunityRecord, std::string> readCommunity(object fields) {
  CommunityRecord record;
  FieldReader read(fields, "t5", kCommunityIndex);
  read.text("id", record.id);
  read.text("name", record.fullId);
  read.time("created_utc", record.created);
  read.text("url", record.url);
  read.text("display_name", record.displayName);
  read.text("display_name_prefixed", record.displayNamePrefixed);
  read.text("title", record.title);
  read.text("public_description", record.description);
  read.text("subreddit_type", record.type);
  read.text("suggested_comment_sort", record.suggestedCommentSort);
  read.integer("subscribers", record.subscribers);
  read.optionalInteger("active_user_count", record.activeUsers);
  read.flag("over18", record.adult);
  read.flag("user_is_moderator", record.userIsModerator);
  read.flag("user_is_subscriber", record.userIsSubscriber);
  read.flag("user_has_favorited", record.userHasFavourited);
  if (!read.error().empty()) return std::unexpected(read.error());
  return record;
}

std::expected<PostRecord, std::string> readPost(object fields) {
  PostRecord post;
  FieldReader read(fields, "t3", kPostIndex);
  read.text("id", post.id);
  read.text("name", post.fullId);
  read.time("created_utc", post.created);
  read.time("edited", post.edited);
  read.text("permalink", post.permalink);
  read.text("url", post.url);
  read.text("title", post.title);
  read.text("selftext", post.body);
  // Three states: true, false, and null or absent, which leaves ownVote empty.
  read.optionalFlag("likes", post.ownVote);
  read.integer("score", post.score);
  read.fraction("upvote_ratio", post.upvoteRatio);
  read.integer("num_comments", post.numberOfComments);
  read.text("subreddit", post.community);
  read.text("subreddit_name_prefixed", post.prefixedCommunity);
  read.text("subreddit_id", post.communityId);
  read.integer("subreddit_subscribers", post.communitySubscribers);
  read.text("author", post.author);
  read.text("author_fullname", post.authorId);
  read.flag("spoiler", post.spoiler);
  read.flag("locked", post.locked);
  read.flag("over_18", post.adult);
  read.flag("is_self", post.selfPost);
  read.flag("saved", post.saved);
  read.flag("stickied", post.stickied);
  if (!read.error().empty()) return std::unexpected(read.error());
  return post;
}

// Every t3 child takes at least this much of the body: {"kind":"t3","data":{}}
constexpr size_t kSmallestPostBytes = 23;

// Reads the cursor into page.after and appends each post to page.posts.
std::expected<TopPage, std::string> readListing(object fields, size_t bodyBytes, const PostSeen& seen) {
  TopPage page;
  element after;
  if (!fields["after"].get(after) && !after.is_null()) {
    std::string_view text;
    if (after.get_string().get(text))
      return std::unexpected("decoding Listing field \"after\": cannot use " + typeName(after) + " as string");
    page.after = text;
  }
  element children;
  if (fields["children"].get(children) || children.is_null()) return page;
  simdjson::dom::array list;
  if (children.get_array().get(list))
    return std::unexpected("decoding Listing field \"children\": cannot use " + typeName(children) + " as array");
  // Room for all posts at once: growing step by step holds two copies of a large page for a
  // while. The body's size bounds what a long list of other children can make it reserve.
  page.posts.reserve(std::min(list.size(), bodyBytes / kSmallestPostBytes));
  for (element child : list) {
    auto envelope = readEnvelope(child);
    if (!envelope) return std::unexpected(envelope.error());
    if (envelope->kind != "t3") continue;
    if (!envelope->data) return std::unexpected("decoding t3: no data");
    auto post = readPost(*envelope->data);
    if (!post) return std::unexpected(post.error());
    if (seen) seen(*post);
    page.posts.append(*post);
  }
  return page;
}

std::expected<TopPage, std::string> readTopPage(std::string_view body, const PostSeen& seen) {
  auto value = json::parseFirstValue(json::threadParser(), body);
  if (!value) return std::unexpected(value.error());
  auto envelope = readEnvelope(*value);
  if (!envelope) return std::unexpected(envelope.error());
  if (envelope->kind != "Listing" || !envelope->data) return TopPage{};
  return readListing(*envelope->data, body.size(), seen);
}

}  // namespace

// Has three outcomes: an error for a body that cannot be decoded, an empty optional for a known
// kind other than t5, and otherwise the record.
std::expected<std::optional<CommunityRecord>, std::string> decodeCommunityBody(std::string_view body) {
  auto& parser = json::threadParser();
  auto value = json::parseFirstValue(parser, body);
  if (!value) return std::unexpected(value.error());
  auto envelope = readEnvelope(*value);
  if (!envelope) return std::unexpected(envelope.error());
  if (envelope->kind != "t5") return std::optional<CommunityRecord>();
  if (!envelope->data) return std::unexpected("decoding t5: no data");
  auto record = readCommunity(*envelope->data);
  if (!record) return std::unexpected(record.error());
  return std::optional<CommunityRecord>(std::move(*record));
}

std::expected<TopPage, std::string> decodeTopPageBody(std::string_view body, const PostSeen& seen) {
  auto page = readTopPage(body, seen);
  // The page holds its own texts, so nothing views the document now; only the decoder knows
  // that, so it, not the parser, says when room made for a page near the body cap goes back.
  json::threadParser().releaseLargeRoom();
  return page;
}

}  // namespace sunmere::reddit
