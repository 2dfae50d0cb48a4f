// One JSON parser per thread whose buffers are reused from document to document: each fresh
// buffer is faulted in page by page, which cost more than the parse itself.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace sunmere::json {

class ReusableParser {
 public:
  // Parses the whole text; the result is valid until this parser's next parse. The same text
  // again gives the document already parsed.
  simdjson::simdjson_result<simdjson::dom::element> parse(std::string_view text);
  // Gives back room made for a document larger than every ordinary one: a page near the body cap
  // would otherwise hold some six times its size for the rest of the run.
  void releaseLargeRoom();
  // Gives back all room; the next document makes it again.
  void releaseRoom();

 private:
  void makeRoom(size_t length);

  simdjson::dom::parser parser_;
  simdjson::dom::document document_;
  std::unique_ptr<char[]> padded_;  // the text with the padding the parser reads past its end
  size_t room_ = 0;
  std::optional<size_t> parsedLength_;  // of the text in padded_ that document_ holds
};

// The calling thread's parser.
ReusableParser& threadParser();

}  // namespace sunmere::json
