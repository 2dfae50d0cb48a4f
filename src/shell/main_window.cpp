#include "shell/details/main_window.h"

#include <utility>

#include "headlines/plugin_reddit_login.h"
#include "log/log.h"
#include "reddit/curl_library.h"
#include "shell/details/constants.h"
#include "shell/details/shortcuts_window.h"
#include "shell/details/toolchain.h"
#include "toolkit/app.h"
#include "toolkit/popup.h"

namespace sunmere::shell {
namespace {

void showExperimentalPopUp(const std::shared_ptr<toolkit::Window>& window) {
  // The button holds its pop-up until it hides it.
  auto holder = std::make_shared<std::shared_ptr<toolkit::ModalPopUp>>();
  // The pop-up takes this button as its content, so the handler must exist before the pop-up does;
  // the shared holder is filled in afterwards.
  auto dismiss = std::make_shared<toolkit::Button>("Not yet implemented", [holder] {
    // The exchange empties the holder, so a second tap finds null and does nothing.
    if (auto popUp = std::exchange(*holder, nullptr)) popUp->hide();
  });
  *holder = std::make_shared<toolkit::ModalPopUp>(dismiss, window);
  (*holder)->show();
}

}  // namespace

void runMainEntry() {
  reddit::RequestContext context;
  auto created = toolkit::App::create(kApplicationIdentifier, kApplicationName);
  if (!created) SM_FATAL(created.error());
  std::shared_ptr<toolkit::App> app = *created;
  std::string preferencesPath = app->storageRootPath() + "/" + toolkit::Preferences::kFileName;
  // Ready long before anyone can tap the begin button, without delaying the window.
  app->afterFirstPaint(reddit::prepareNetworkAhead);

  SM_LOG("theSunmere main begin");
  SM_LOG(kVersionText);
  SM_LOG("Escape");

  auto window = app->newWindow("win3 Loading...");
  SM_LOG("Built with toolchain", toolchainVersion());

  std::weak_ptr<toolkit::Window> weakWindow = window;
  auto begin = std::make_shared<toolkit::Button>("Push this button to begin...", [context, app, preferencesPath] {
    headlines::pluginRedditLogin(context, kVersionText, kCommunityName, app, preferencesPath);
  });
  // The next page from the list itself, as browsers reload: no need to find the main window.
  begin->setKeysInEveryWindow({"F5", "Ctrl+R"});
  begin->setToolTip("Show the next page of top posts in a new window (F5)");
  // The wait can be long (10 s on a first run); the new window then says how many posts it holds.
  begin->setDescriptionWhileRunning("Loading the posts");
  auto experimental = std::make_shared<toolkit::Button>("Experimental user interface", [weakWindow] {
    if (auto shown = weakWindow.lock()) showExperimentalPopUp(shown);
  });
  experimental->setToolTip("Show a pop-up of what is still to come");
  auto content = std::make_shared<toolkit::VBox>(std::vector<toolkit::WidgetPtr>{
      std::make_shared<toolkit::Label>("Loading uplifting news..."),
      std::make_shared<toolkit::Label>(std::string(kVersionText) + ", " + toolchainVersion()),
      begin,
      experimental,
  });
  window->setContent(content);
  // The list of keys, from any window, as F1 gives help elsewhere.
  auto shortcuts = std::make_shared<std::weak_ptr<toolkit::Window>>();
  window->setKeysInEveryWindow({"F1"}, [app, shortcuts] { showShortcutsWindow(app, *shortcuts); });
  SM_LOG("ShowAndRun");
  window->show();
  app->run();

  SM_LOG("win Quit");
  app->quit();
  SM_LOG("theSunmere main end");
}

}  // namespace sunmere::shell
