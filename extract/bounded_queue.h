// The one hand-over between the extraction's threads: a queue of at most
// capacity items, with a lock, a condition for "not empty" and one for "not
// full". Items go in and out several at a time, so that a thread takes the
// lock once for a batch; Close ends the hand-over and wakes every waiter.
//
// Takers are woken as the work backs up: a hand-over wakes one, and a taker
// that leaves items behind wakes the next. Where several threads take (the
// closers), cheap items are done by one of them while the others sleep, and
// slow ones bring every taker in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include "platform/sync.h"

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Moves every item in, waiting for room as often as needed; items is
  // empty afterwards. False when the queue was closed (what did not go in
  // is dropped).
  bool PushAll(std::vector<T>& items) {
    size_t next = 0;
    bool open = true;
    while (next < items.size()) {
      size_t pushed = 0;
      {
        Locked held(lock_);
        while (!closed_ && items_.size() >= capacity_) notFull_.Wait(lock_);
        if (closed_) {
          open = false;
          break;
        }
        for (; next < items.size() && items_.size() < capacity_; ++next, ++pushed) {
          items_.push_back(std::move(items[next]));
        }
      }
      if (pushed > 0) notEmpty_.WakeOne();
    }
    items.clear();
    return open;
  }

  bool Push(T item) {
    std::vector<T> one;
    one.push_back(std::move(item));
    return PushAll(one);
  }

  // Waits for at least one item and moves up to most of them to the end of
  // out. False when the queue is closed and empty: nothing more will come.
  bool PopUpTo(size_t most, std::vector<T>& out) {
    bool left = false;
    {
      Locked held(lock_);
      ++waiting_;
      while (!closed_ && items_.empty()) notEmpty_.Wait(lock_);
      --waiting_;
      if (items_.empty()) return false;
      const size_t take = std::min(std::max<size_t>(most, 1), items_.size());
      for (size_t i = 0; i < take; ++i) {
        out.push_back(std::move(items_.front()));
        items_.pop_front();
      }
      left = !items_.empty();
    }
    if (left) notEmpty_.WakeOne();
    notFull_.WakeAll();
    return true;
  }

  // How many takers wait for items: lets a test hand over only once its
  // takers sleep.
  size_t Waiting() {
    Locked held(lock_);
    return waiting_;
  }

  // Nothing more goes in; what is queued can still be taken.
  void Close() {
    {
      Locked held(lock_);
      closed_ = true;
    }
    notEmpty_.WakeAll();
    notFull_.WakeAll();
  }

 private:
  const size_t capacity_;
  Lock lock_;
  Condition notEmpty_;
  Condition notFull_;
  std::deque<T> items_;
  bool closed_ = false;
  size_t waiting_ = 0;
};
