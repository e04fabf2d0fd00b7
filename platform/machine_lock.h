// A lock that every process of the machine sees by its name, taken by one
// thread and released by another. On Windows it is a named mutex; a mutex
// belongs to the thread that took it, so a thread of the lock's own takes it
// and keeps it until told to let go. A process that ends while it holds the
// lock, killed or not, leaves it free.
#pragma once

#include <memory>
#include <string>

class MachineLock {
 public:
  enum class Outcome {
    kTaken,          // held now, until Release
    kHeldElsewhere,  // another holder has it
    kUnavailable,    // the system could not tell (no thread, no mutex)
  };

  MachineLock();
  ~MachineLock();  // releases
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  // Tries once, without waiting; name may carry the "Global\" prefix. Not
  // while held.
  Outcome TryTake(const std::string& name);
  // Lets go and returns once the lock is free for others; does nothing when
  // it is not held. Any thread, but one at a time with TryTake.
  void Release();
  bool Held() const { return owner_ != nullptr; }

  struct Owner;  // the thread that holds the lock, defined per platform

 private:
  std::unique_ptr<Owner> owner_;
};
