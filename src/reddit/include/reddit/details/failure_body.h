// What a response body says about a failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sunmere::reddit {

// "field %q caused LABEL: REASON" for each entry of a non-empty "json"."errors" list,
// joined by ";"; nothing when the body reports no field errors.
std::optional<std::string> fieldErrorsText(const std::string& body);

// The message of a failed response: empty for an empty body, the "message" text of a JSON
// object (empty when null or absent), otherwise the whole body.
std::string serviceMessage(const std::string& body);

inline constexpr size_t kQuotedTextLimit = 4096;

// Text from a response as a failure quotes it: at most kQuotedTextLimit bytes, cut at a
// character boundary, followed by how many bytes were left out.
std::string boundedForFailure(std::string_view text);

}  // namespace sunmere::reddit
