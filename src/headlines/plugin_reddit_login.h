// The headlines flow that the begin button runs.
#pragma once

#include <memory>
#include <string>

#include "reddit/request_context.h"
#include "toolkit/app.h"

namespace sunmere::headlines {

void pluginRedditLogin(const reddit::RequestContext& context, const std::string& versionText,
                       const std::string& communityName, const std::shared_ptr<toolkit::App>& app,
                       const std::string& preferencesPath);

}  // namespace sunmere::headlines
