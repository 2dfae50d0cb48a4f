/*
 * Follows the toolkit folder with inotify and applies the theme again after a settings file
 * changes. The notifier drains the events and starts a one-shot timer, whose end rereads the
 * settings for applyTheme. If the watch cannot be set up, the problem is reported and later
 * changes go unnoticed.
 */
#include "toolkit/details/settings_watch.h"

#include <sys/inotify.h>

#include <QSocketNotifier>
#include <cerrno>
#include <string_view>

#include "system/system_error.h"
#include "toolkit/details/folder_changes.h"
#include "toolkit/details/problem_report.h"
#include "toolkit/details/theme.h"

namespace sunmere::toolkit {
namespace {

// An editor's save is often several events (create, writes, rename): the files are read once,
// shortly after the first.
constexpr int kSettleMilliseconds = 50;

bool isSettingsFile(std::string_view name) { return name == kThemeSettingsFile || name == kThemeColoursFile; }

}  // namespace

SettingsWatch::SettingsWatch(std::string toolkitFolder) : folder_(std::move(toolkitFolder)) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMilliseconds);
  QObject::connect(&settle_, &QTimer::timeout, this, [this] { applyTheme(readThemeSettings(folder_)); });
  changes_.reset(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!changes_) {
    SM_REPORT_PROBLEM("Failed to watch settings file:", system::failedCall("inotify_init1"));
    return;
  }
  constexpr uint32_t kChanges =
      IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;
  // Watching the folder rather than the files also catches one created later or replaced by a
  // rename.
  if (inotify_add_watch(changes_.get(), folder_.c_str(), kChanges) < 0) {
    SM_REPORT_PROBLEM("Settings watch error:", system::failedCall("inotify_add_watch " + folder_));
    changes_.reset();
    return;
  }
  notifier_ = new QSocketNotifier(changes_.get(), QSocketNotifier::Read, this);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

SettingsWatch::~SettingsWatch() {
  delete notifier_;  // before the descriptor it watches closes
}

void SettingsWatch::readEvents() {
  // Draining comes first: events left unread while the timer runs would keep the descriptor
  // readable and the notifier firing. A running timer is not restarted, so steady writes cannot
  // postpone the reread.
  if (drainFolderChanges(changes_.get(), isSettingsFile) && !settle_.isActive()) settle_.start();
}

}  // namespace sunmere::toolkit
