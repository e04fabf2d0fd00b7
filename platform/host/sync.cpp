#include "platform/sync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct Lock::State {
  std::mutex mutex;
};
Lock::Lock() : state_(new State) {}
Lock::~Lock() = default;
void Lock::Acquire() { state_->mutex.lock(); }
void Lock::Release() { state_->mutex.unlock(); }

struct Condition::State {
  std::condition_variable condition;
};
Condition::Condition() : state_(new State) {}
Condition::~Condition() = default;
// The lock is held by the caller: adopted for the wait and left held.
void Condition::Wait(Lock& lock) {
  std::unique_lock<std::mutex> held(lock.state_->mutex, std::adopt_lock);
  state_->condition.wait(held);
  held.release();
}
void Condition::WakeOne() { state_->condition.notify_one(); }
void Condition::WakeAll() { state_->condition.notify_all(); }

// The stack size is the system's default here: Linux reserves address space
// lazily, and the host build runs tools and tests only.
struct JoinableThread::State {
  std::thread thread;
};
JoinableThread::JoinableThread() = default;
JoinableThread::~JoinableThread() { Join(); }

bool JoinableThread::Start(void (*routine)(void*), void* context, size_t /*stackSize*/) {
  Join();
  state_.reset(new State{std::thread(routine, context)});
  return true;
}
void JoinableThread::Join() {
  if (!state_) return;
  state_->thread.join();
  state_.reset();
}

unsigned ProcessorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

void PauseMilliseconds(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
