// A page of posts as the service sends it, for tests that make their own.
#pragma once

#include <string>
#include <string_view>

// The children are the posts' JSON joined by commas; the cursor is JSON too ("null", or a name
// in quotes).
inline std::string listingJson(std::string_view children, std::string_view after = "null") {
  return std::string(R"({"kind":"Listing","data":{"after":)") + std::string(after) + R"(,"children":[)" +
         std::string(children) + "]}}";
}
