#include "headlines/plugin_reddit_login.h"

#include <ctime>

#include "community/community_queries.h"
#include "headlines/details/headers_window.h"
#include "log/log.h"
#include "prefs/first_run_defaults.h"
#include "reddit/failure_sentence.h"
#include "toolkit/failure_notice.h"

namespace sunmere::headlines {
namespace {

// An empty sentence means the fatal error came with its text alone, so the stock sentence takes
// its place.
void noticeFailedLoad(std::string_view sentence, std::string_view text) {
  toolkit::notifyFailure("Could not load the posts",
                         std::string(sentence.empty() ? reddit::kUnexplainedSentence : sentence), std::string(text));
}

// What the notice tells a person first: the plain sentence and, on a line of its own, what to try.
std::string toldFor(const reddit::Failure& failure) {
  std::string told = reddit::plainSentence(failure, std::time(nullptr));
  if (auto advice = reddit::plainAdvice(failure); !advice.empty()) told.append("\n").append(advice);
  return told;
}

// The label, the joining space and the page, built in one piece.
std::string pageLine(std::string_view label, const reddit::Page& page) {
  std::string line(label);
  line += ' ';
  reddit::appendPrintedForm(line, page);
  return line;
}

}  // namespace

void pluginRedditLogin(const reddit::RequestContext& context, const std::string&, const std::string& communityName,
                       const std::shared_ptr<toolkit::App>& app, const std::string& preferencesPath,
                       std::chrono::milliseconds missingFileWait) {
  SM_LOG("pluginRedditLogin begin");
  // A failed query ends the process; a person who started it from a launcher sees no log.
  log::FatalNotice notice(noticeFailedLoad);
  bool present = prefs::isFilePresent(preferencesPath, missingFileWait);
  auto window = app->newWindow("win4 Headers");
  window->resize(kHeadersWidth, kHeadersHeight);
  SM_LOG("Preferences path", app->storageRootPath());
  if (!present) prefs::writeFirstRunDefaults(app->preferences());

  // The queries are handed the client rather than reaching for it, so their tests can hand in
  // one of their own.
  auto& client = reddit::processClient();
  auto record = community::runHeaderLogin(client, context, communityName);
  if (!record) {
    SM_LOG("runHeaderLogin(" + context.printedForm() + ", " + log::quoted(communityName) +
           ") Failure{text:" + log::quoted(record.error().text) + "}");
    SM_FATAL(record.error().text, toldFor(record.error()));
  }
  SM_LOG("header ", record->printedForm());

  auto pages = community::runItemsLogin(client, context, app->preferences(), communityName);
  if (!pages) SM_FATAL(pages.error().text, toldFor(pages.error()));
  SM_LOG(pageLine("items ", pages->first));

  auto list = buildHeadersList(pages->first, window);
  SM_LOG(pageLine("itemAnchors ", pages->second));
  SM_LOG("item4", list.box->printedForm());
  window->setDescription(list.description);
  window->setContent(std::make_shared<toolkit::Scroll>(list.box), list.firstFocus);
  window->show();

  prefs::isFilePresent(preferencesPath, missingFileWait);
  reddit::Client::releaseThreadRoom();
  SM_LOG("pluginRedditLogin end");
}

}  // namespace sunmere::headlines
