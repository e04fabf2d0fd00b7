// What the extraction's background threads need: a lock, conditions to wait
// on under it, threads that are joined, and the processor count. SRW locks
// and condition variables on Windows (Vista and later), the C++ library's
// elsewhere; no thread library is linked into the installer.
#pragma once

#include <cstddef>
#include <memory>

class Condition;

// Sleep: the calling thread waits for milliseconds.
void PauseMilliseconds(unsigned milliseconds);

class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void Acquire();
  void Release();

 private:
  friend class Condition;
  struct State;
  std::unique_ptr<State> state_;
};

// Holds a lock for its scope.
class Locked {
 public:
  explicit Locked(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~Locked() { lock_.Release(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Lock& lock_;
};

class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // Releases the held lock while waiting and holds it again on return; may
  // return without a wake, so callers wait in a loop on their predicate.
  void Wait(Lock& lock);
  void WakeOne();
  void WakeAll();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A thread that runs routine(context) and is joined before it is destroyed.
class JoinableThread {
 public:
  struct State;  // what the system's thread needs, defined per platform
  JoinableThread();
  ~JoinableThread();
  JoinableThread(const JoinableThread&) = delete;
  JoinableThread& operator=(const JoinableThread&) = delete;
  // stackSize is the most the thread's stack may grow to; false when no
  // thread was started.
  bool Start(void (*routine)(void*), void* context, size_t stackSize);
  void Join();

 private:
  std::unique_ptr<State> state_;
};

// The number of processors the system reports, at least 1.
unsigned ProcessorCount();
