// One event-dispatch thread: runs posted handlers one after another, in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace sunmere::toolkit {

class DispatchQueue {
 public:
  // Told, on the dispatch thread, when handlers start running and when the queue runs dry.
  using BusyListener = std::function<void(bool busy)>;

  // Starts the thread. It is detached: the process may end while a handler runs.
  static std::shared_ptr<DispatchQueue> start(BusyListener onBusyChange = {});

  void post(std::function<void()> handler);
  // Handlers already queued are dropped; one that is running finishes.
  void stop();

 private:
  explicit DispatchQueue(BusyListener onBusyChange) : onBusyChange_(std::move(onBusyChange)) {}
  void runLoop();

  BusyListener onBusyChange_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> pending_;
  bool stopped_ = false;
};

}  // namespace sunmere::toolkit
