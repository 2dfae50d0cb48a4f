/*
 * Checks that the queue runs handlers one by one in posting order, and that stopping it discards
 * what still waits without cutting off the running handler. Promises hold handlers at known
 * points, so the order of events doesn't rest on timing.
 */
#include "toolkit/details/dispatch_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace sunmere::toolkit {
namespace {

TEST(DispatchQueue, RunsHandlersOneAtATimeInPostingOrder) {
  auto queue = DispatchQueue::start();
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> maxRunning{0};
  std::promise<void> done;
  for (int i = 0; i < 50; ++i)
    queue->post([&, i] {
      int now = ++running;
      maxRunning = std::max(maxRunning.load(), now);
      // Handlers 0, 10, 20, 30 and 40 linger, giving later ones time to overlap or overtake if the
      // queue allowed it.
      if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      --running;
      if (i == 49) done.set_value();
    });
  // The last handler posted sets the promise; the limit turns a stuck queue into a failure instead
  // of a hang.
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(maxRunning.load(), 1);
  std::lock_guard lock(mutex);
  for (size_t i = 0; i < 50; ++i) EXPECT_EQ(order[i], static_cast<int>(i));
  queue->stop();
}

TEST(DispatchQueue, StopDropsWaitingHandlersButLetsTheRunningOneFinish) {
  auto queue = DispatchQueue::start();
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> finished{false};
  std::atomic<bool> laterRan{false};
  queue->post([&] {
    started.set_value();
    release.get_future().wait();
    finished = true;
  });
  queue->post([&] { laterRan = true; });
  // Once the first handler is known to be running, the second is certain to be still waiting when
  // the queue stops.
  started.get_future().wait();
  // The running handler is released only further down, so a stop that waited for it would never
  // return.
  queue->stop();
  queue->post([&] { laterRan = true; });
  release.set_value();
  for (int i = 0; i < 200 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // That nothing runs after a stop can only be shown by waiting a little past it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(laterRan);
}

}  // namespace
}  // namespace sunmere::toolkit
