// What a response body says about a failure.
#pragma once

#include <optional>
#include <string>

namespace sunmere::reddit {

// "field %q caused LABEL: REASON" for each entry of a non-empty "json"."errors" list,
// joined by ";"; nothing when the body reports no field errors.
std::optional<std::string> fieldErrorsText(const std::string& body);

// The message of a failed response: empty for an empty body, the "message" text of a JSON
// object (empty when null or absent), otherwise the whole body.
std::string serviceMessage(const std::string& body);

}  // namespace sunmere::reddit
