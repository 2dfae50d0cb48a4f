// The context every request runs under: in this program never cancelled and without deadline.
#pragma once

#include <string>

namespace sunmere::reddit {

struct RequestContext {
  std::string printedForm() const { return "RequestContext{background}"; }
};

}  // namespace sunmere::reddit
