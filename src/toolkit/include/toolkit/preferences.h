// The application's key-value preferences, kept in "preferences.json" in its storage root.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "system/file_descriptor.h"

namespace sunmere::toolkit {

// A value kept as it was read, e.g. an object, a list or null.
struct RawJson {
  std::string text;
  bool operator==(const RawJson&) const = default;
};

using PreferenceValue = std::variant<std::string, double, int64_t, bool, RawJson>;

// The store's sense of time, handed in so a test can set it: steady time for the quiet span
// after a write, calendar time for the name of a file kept aside.
struct PreferencesClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<std::time_t()> calendarTime = [] { return std::time(nullptr); };
  // Told, under the store's lock, each time the deferred writer goes to sleep with nothing to
  // write, with the number of writes so far: a test that moves time by hand can wait for it
  // instead of guessing when the writer sleeps.
  std::function<void(uint64_t writes)> writerIdle = [](uint64_t) {};
};

class Preferences {
 public:
  static constexpr const char* kFileName = "preferences.json";

  // Creates the storage root if missing and reads the file if there is one; then watches it.
  explicit Preferences(std::string storageRoot, std::chrono::milliseconds quietSpan = std::chrono::milliseconds(100),
                       PreferencesClock clock = {});
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // Absent: the fallback (not stored). A stored number is truncated toward zero; other kinds give 0.
  int64_t intWithFallback(const std::string& key, int64_t fallback);
  // Absent or not text: the empty text.
  std::string string(const std::string& key);
  // A change is on disk when this returns, unless it falls in the quiet span after a
  // write: then it is written once when the span ends.
  void setString(const std::string& key, const std::string& value);

  // Stops watching and writes a change still waiting for its span to end.
  void close();

 private:
  using Clock = std::chrono::steady_clock;

  struct Loaded {
    std::optional<std::map<std::string, PreferenceValue>> values;
    bool unreadable = false;  // something is there that could not be read
  };
  Loaded readFile() const;
  void mergeOutsideChange();
  void writeHeldValues(std::unique_lock<std::mutex>& lock, bool report);
  void runDeferredWrites();
  // Watching needs the storage root that the constructor tried to create.
  void startWatching(const std::expected<void, std::string>& storageMade);
  void runWatcher(int inotifyFd);  // the watcher thread's descriptor, closed when it ends

  std::string storageRoot_;
  std::string filePath_;
  std::chrono::milliseconds quietSpan_;
  PreferencesClock clock_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, PreferenceValue> held_;
  bool writing_ = false;
  bool pending_ = false;
  bool closing_ = false;
  uint64_t writeCount_ = 0;
  bool unreadableOnDisk_ = false;
  Clock::time_point quietUntil_{};

  std::thread deferredWriter_;
  std::thread watcher_;
  system::FileDescriptor stopEvent_;
};

}  // namespace sunmere::toolkit
