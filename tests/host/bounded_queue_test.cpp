#include "extract/bounded_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

void AwaitSleepers(BoundedQueue<int>& queue, size_t takers) {
  while (queue.Waiting() < takers) std::this_thread::sleep_for(1ms);
}

// A hand-over wakes one taker; the one that leaves items behind must wake
// the next, or they wait for a taker that does not come back.
TEST(BoundedQueue, ATakerThatLeavesItemsWakesTheNext) {
  BoundedQueue<int> queue(16);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::vector<int>> first;
  std::promise<std::vector<int>> second;
  auto taker = [&](std::promise<std::vector<int>>& got) {
    std::vector<int> items;
    if (queue.PopUpTo(2, items)) got.set_value(items);
    released.wait();  // busy elsewhere, as a closer with a slow close
  };
  std::thread a(taker, std::ref(first));
  std::thread b(taker, std::ref(second));
  AwaitSleepers(queue, 2);
  std::vector<int> items = {1, 2, 3};
  ASSERT_TRUE(queue.PushAll(items));
  auto firstTaken = first.get_future();
  auto secondTaken = second.get_future();
  const bool bothTook = firstTaken.wait_for(60s) == std::future_status::ready &&
                        secondTaken.wait_for(60s) == std::future_status::ready;
  release.set_value();
  if (!bothTook) queue.Close();  // lets a taker still asleep end
  a.join();
  b.join();
  ASSERT_TRUE(bothTook);
  std::vector<int> all = firstTaken.get();
  const std::vector<int> rest = secondTaken.get();
  all.insert(all.end(), rest.begin(), rest.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<int>{1, 2, 3}));
}

// Items are taken in order, at most as many as asked, and a close ends the
// waits only once what is queued is gone.
TEST(BoundedQueue, TakesInOrderAndEndsAfterTheLastItemOnceClosed) {
  BoundedQueue<int> queue(2);
  std::vector<int> taken;
  std::thread pusher([&] {
    std::vector<int> items = {1, 2, 3, 4, 5};
    queue.PushAll(items);  // waits for room twice
    queue.Close();
  });
  std::vector<int> batch;
  while (queue.PopUpTo(2, batch)) {
    EXPECT_LE(batch.size(), 2u);
    taken.insert(taken.end(), batch.begin(), batch.end());
    batch.clear();
  }
  pusher.join();
  EXPECT_EQ(taken, (std::vector<int>{1, 2, 3, 4, 5}));

  BoundedQueue<int> idle(4);
  std::thread sleeper([&] {
    std::vector<int> none;
    EXPECT_FALSE(idle.PopUpTo(1, none));
  });
  AwaitSleepers(idle, 1);
  idle.Close();
  sleeper.join();
}

}  // namespace
