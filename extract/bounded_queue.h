// The one hand-over between the extraction's threads: a queue of at most
// capacity items, with a lock, a condition for "not empty" and one for "not
// full". Items go in and out several at a time, so that a thread takes the
// lock once for a batch; Close ends the hand-over and wakes every waiter.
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
      // A waiter that finds nothing left goes back to sleep; one wake per
      // batch is cheaper than one per item.
      if (pushed > 1) {
        notEmpty_.WakeAll();
      } else {
        notEmpty_.WakeOne();
      }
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
  // out; with shares > 1 only that share of the queued items (rounded up),
  // so that several takers split a batch. False when the queue is closed
  // and empty: nothing more will come.
  bool PopUpTo(size_t most, std::vector<T>& out, size_t shares = 1) {
    {
      Locked held(lock_);
      while (!closed_ && items_.empty()) notEmpty_.Wait(lock_);
      if (items_.empty()) return false;
      const size_t share = (items_.size() + shares - 1) / std::max<size_t>(shares, 1);
      const size_t take = std::min(std::max<size_t>(most, 1), share);
      for (size_t i = 0; i < take; ++i) {
        out.push_back(std::move(items_.front()));
        items_.pop_front();
      }
    }
    notFull_.WakeAll();
    return true;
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
};
