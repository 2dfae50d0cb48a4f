#include "toolkit/preferences.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "log/log.h"
#include "system/bounded_file.h"
#include "system/file_descriptor.h"
#include "system/system_error.h"
#include "toolkit/details/folder_changes.h"
#include "toolkit/details/preferences_file.h"
#include "toolkit/details/problem_report.h"

namespace sunmere::toolkit {
namespace {

// Measured by poll's own timeout, so on the system's steady clock, not the store's.
constexpr std::chrono::milliseconds kSettleTime{20};

}  // namespace

Preferences::Preferences(std::string storageRoot, std::chrono::milliseconds quietSpan, PreferencesClock clock)
    : storageRoot_(std::move(storageRoot)),
      filePath_(storageRoot_ + "/" + kFileName),
      quietSpan_(quietSpan),
      clock_(std::move(clock)) {
  auto made = makeDirectories(storageRoot_);
  if (!made) {
    SM_REPORT_PROBLEM("Preferences load error:", made.error());
  } else {
    removeStaleTemporaryFiles(filePath_);
    auto loaded = readFile();
    if (loaded.values) held_ = std::move(*loaded.values);
    unreadableOnDisk_ = loaded.unreadable;
  }
  startWatching(made);
  deferredWriter_ = std::thread([this] { runDeferredWrites(); });
}

Preferences::~Preferences() { close(); }

Preferences::Loaded Preferences::readFile() const {
  auto text = system::readRegularFile(filePath_, system::kMaxSettingsFileBytes);
  if (!text) {
    if (text.error().code == ENOENT) return {};
    SM_REPORT_PROBLEM("Preferences load error:", text.error().text);
    return {std::nullopt, true};
  }
  auto values = parsePreferences(*text);
  if (!values) {
    SM_REPORT_PROBLEM("Preferences load error:", values.error());
    return {std::nullopt, true};
  }
  return {std::move(*values), false};
}

int64_t Preferences::intWithFallback(const std::string& key, int64_t fallback) {
  std::lock_guard lock(mutex_);
  auto found = held_.find(key);
  if (found == held_.end()) return fallback;
  if (auto* integer = std::get_if<int64_t>(&found->second)) return *integer;
  if (auto* number = std::get_if<double>(&found->second)) {
    double truncated = std::trunc(*number);
    if (truncated >= 0x1p63) return std::numeric_limits<int64_t>::max();
    if (truncated < -0x1p63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(truncated);
  }
  return 0;
}

std::string Preferences::string(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = held_.find(key);
  if (found == held_.end()) return {};
  auto* text = std::get_if<std::string>(&found->second);
  return text ? *text : std::string();
}

void Preferences::setString(const std::string& key, const std::string& value) {
  std::unique_lock lock(mutex_);
  auto found = held_.find(key);
  if (found != held_.end() && found->second == PreferenceValue(value)) return;
  held_[key] = value;
  if (writing_ || clock_.now() < quietUntil_) {
    pending_ = true;
    changed_.notify_all();
    return;
  }
  writeHeldValues(lock, true);
}

// Called with the lock held; releases it while the file is written.
void Preferences::writeHeldValues(std::unique_lock<std::mutex>& lock, bool report) {
  writing_ = true;
  pending_ = false;
  ++writeCount_;
  std::string text = formatPreferences(held_);
  bool keepUnreadable = std::exchange(unreadableOnDisk_, false);
  lock.unlock();
  auto written = makeDirectories(storageRoot_);
  // What a person wrote by hand and the store could not read is set aside, never overwritten.
  if (written && keepUnreadable) {
    auto kept = keepAside(filePath_, "unreadable", clock_.calendarTime());
    if (!kept) written = std::unexpected(kept.error());
    else if (!kept->empty()) SM_LOG("Preferences: the unreadable file was kept as", *kept);
  }
  if (written) written = replaceFile(filePath_, text);
  if (!written && report) SM_REPORT_PROBLEM("Failed on saving preferences", written.error());
  lock.lock();
  if (!written && keepUnreadable) unreadableOnDisk_ = true;
  writing_ = false;
  quietUntil_ = clock_.now() + quietSpan_;
  changed_.notify_all();
}

void Preferences::runDeferredWrites() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    if (pending_ && !writing_ && clock_.now() >= quietUntil_) {
      writeHeldValues(lock, false);
    } else if (pending_ && !writing_) {
      // Waiting for what is left by the store's clock, which need not be the system's.
      changed_.wait_for(lock, quietUntil_ - clock_.now());
    } else {
      if (!pending_ && !writing_) clock_.writerIdle(writeCount_);
      changed_.wait(lock);
    }
  }
}

void Preferences::startWatching(const std::expected<void, std::string>& storageMade) {
  if (!storageMade) {
    SM_REPORT_PROBLEM("Unable to create settings storage:", storageMade.error());
    return;
  }
  system::FileDescriptor changes(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!changes) {
    SM_REPORT_PROBLEM("Failed to watch settings file:", system::failedCall("inotify_init1"));
    return;
  }
  // Watching the folder, not the file, still sees a file replaced by a rename or a link made
  // under its name; writes through a descriptor that stays open and truncations show as changes.
  constexpr uint32_t kChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB | IN_CREATE | IN_MODIFY;
  if (inotify_add_watch(changes.get(), storageRoot_.c_str(), kChanges) < 0) {
    SM_REPORT_PROBLEM("Settings watch error:", system::failedCall("inotify_add_watch " + storageRoot_));
    return;
  }
  stopEvent_.reset(eventfd(0, EFD_CLOEXEC));
  if (!stopEvent_) {
    SM_REPORT_PROBLEM("Failed to watch settings file:", system::failedCall("eventfd"));
    return;
  }
  watcher_ = std::thread([this, changes = std::move(changes)] { runWatcher(changes.get()); });
}

void Preferences::runWatcher(int inotifyFd) {
  pollfd fds[] = {{inotifyFd, POLLIN, 0}, {stopEvent_.get(), POLLIN, 0}};
  // A file is created empty and then written, often in several writes: the file is read once
  // the first change of a burst has settled, not at every step of it.
  constexpr Clock::time_point kNothingToRead = Clock::time_point::max();
  Clock::time_point readAt = kNothingToRead;
  for (;;) {
    int timeout = -1;
    if (readAt != kNothingToRead) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(readAt - Clock::now()).count();
      timeout = static_cast<int>(std::max<decltype(left)>(left, 0));
    }
    int ready = ::poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (ready == 0) {
      readAt = kNothingToRead;
      mergeOutsideChange();
      continue;
    }
    // A lost event may have been ours or anyone's: the file is read to be sure.
    bool fileChanged = drainFolderChanges(inotifyFd, [](std::string_view name) { return name == kFileName; });
    if (fileChanged && readAt == kNothingToRead) readAt = Clock::now() + kSettleTime;
  }
}

void Preferences::mergeOutsideChange() {
  uint64_t writesBefore = 0;
  {
    std::lock_guard lock(mutex_);
    if (writing_ || clock_.now() < quietUntil_) return;
    writesBefore = writeCount_;
  }
  auto loaded = readFile();
  std::lock_guard lock(mutex_);
  // A write of our own since the check makes what was read stale.
  if (writeCount_ != writesBefore || writing_ || pending_) return;
  unreadableOnDisk_ = loaded.unreadable;
  if (!loaded.values) return;
  for (auto& [key, value] : *loaded.values) held_[key] = std::move(value);
}

void Preferences::close() {
  {
    std::unique_lock lock(mutex_);
    if (closing_) return;
    changed_.wait(lock, [this] { return !writing_; });
    if (pending_) writeHeldValues(lock, true);
    closing_ = true;
    changed_.notify_all();
  }
  if (stopEvent_) {
    uint64_t one = 1;
    (void)!::write(stopEvent_.get(), &one, sizeof one);
  }
  if (watcher_.joinable()) watcher_.join();
  if (deferredWriter_.joinable()) deferredWriter_.join();
  stopEvent_.reset();
}

}  // namespace sunmere::toolkit
