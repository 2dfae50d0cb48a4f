// The headlines flow that the begin button runs.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "prefs/is_file_present.h"
#include "reddit/request_context.h"
#include "toolkit/app.h"

namespace sunmere::headlines {

// Runs to its end on the calling thread; a failed query ends the process with status 1.
void pluginRedditLogin(const reddit::RequestContext& context, const std::string& versionText,
                       const std::string& communityName, const std::shared_ptr<toolkit::App>& app,
                       const std::string& preferencesPath,
                       std::chrono::milliseconds missingFileWait = prefs::kMissingFileWait);

}  // namespace sunmere::headlines
