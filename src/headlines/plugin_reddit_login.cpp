#include "headlines/plugin_reddit_login.h"

#include "log/log.h"

namespace sunmere::headlines {

void pluginRedditLogin(const reddit::RequestContext&, const std::string&, const std::string&,
                       const std::shared_ptr<toolkit::App>&, const std::string&) {
  SM_LOG("pluginRedditLogin begin");
  SM_LOG("pluginRedditLogin end");
}

}  // namespace sunmere::headlines
