/*
 * Runs posted handlers one at a time, in order, on a detached thread. That thread shares ownership
 * of the queue, which therefore lives at least until the loop returns after a stop. The listener
 * hears true before a burst's first handler and false once nothing waits.
 */
#include "toolkit/details/dispatch_queue.h"

#include <thread>

namespace sunmere::toolkit {

std::shared_ptr<DispatchQueue> DispatchQueue::start(BusyListener onBusyChange) {
  std::shared_ptr<DispatchQueue> queue(new DispatchQueue(std::move(onBusyChange)));
  std::thread([queue] { queue->runLoop(); }).detach();
  return queue;
}

void DispatchQueue::post(std::function<void()> handler) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    pending_.push_back(std::move(handler));
  }
  wake_.notify_one();
}

void DispatchQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // Waiting handlers are dropped; one already running finishes.
    pending_.clear();
  }
  wake_.notify_one();
}

void DispatchQueue::runLoop() {
  bool busy = false;
  for (;;) {
    std::function<void()> handler;
    {
      std::unique_lock lock(mutex_);
      if (busy && pending_.empty()) {
        busy = false;
        // Called without the lock, the listener can post without deadlock.
        lock.unlock();
        if (onBusyChange_) onBusyChange_(false);
        lock.lock();
      }
      wake_.wait(lock, [this] { return stopped_ || !pending_.empty(); });
      if (stopped_) return;
      handler = std::move(pending_.front());
      pending_.pop_front();
    }
    if (!busy && onBusyChange_) onBusyChange_(true);
    busy = true;
    handler();
  }
}

}  // namespace sunmere::toolkit
