#include "platform/machine_lock.h"

#include <windows.h>

#include "platform/sync.h"
#include "platform/win32/scoped_handle.h"

struct MachineLock::Owner {
  std::string name;
  Lock lock;
  Condition changed;
  bool decided = false;
  bool letGo = false;
  Outcome outcome = Outcome::kUnavailable;
  JoinableThread thread;  // last: joined before the rest goes
};

namespace {

MachineLock::Outcome TakeMutex(const ScopedHandle& mutex) {
  if (!mutex.valid()) {
    // Made by another user, whose installer holds it: the mutex exists only
    // while some process holds it or is looking at it.
    return GetLastError() == ERROR_ACCESS_DENIED ? MachineLock::Outcome::kHeldElsewhere
                                                 : MachineLock::Outcome::kUnavailable;
  }
  switch (WaitForSingleObject(mutex.get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its last holder ended without letting go
      return MachineLock::Outcome::kTaken;
    case WAIT_TIMEOUT:
      return MachineLock::Outcome::kHeldElsewhere;
    default:
      return MachineLock::Outcome::kUnavailable;
  }
}

// The owner thread: takes the mutex, says how that went, and when it has it
// keeps it until told to let go, since only the thread that took a mutex
// may release it.
void Own(void* context) {
  auto& owner = *static_cast<MachineLock::Owner*>(context);
  ScopedHandle mutex(CreateMutexA(nullptr, FALSE, owner.name.c_str()));
  const MachineLock::Outcome outcome = TakeMutex(mutex);
  {
    Locked locked(owner.lock);
    owner.outcome = outcome;
    owner.decided = true;
    owner.changed.WakeAll();
    if (outcome != MachineLock::Outcome::kTaken) return;
    while (!owner.letGo) owner.changed.Wait(owner.lock);
  }
  ReleaseMutex(mutex.get());
}

}  // namespace

MachineLock::MachineLock() = default;
MachineLock::~MachineLock() { Release(); }

MachineLock::Outcome MachineLock::TryTake(const std::string& name) {
  Release();
  std::unique_ptr<Owner> owner(new Owner);
  owner->name = name;
  // The thread only waits: the smallest stack the system gives.
  if (!owner->thread.Start(&Own, owner.get(), 64 * 1024)) return Outcome::kUnavailable;
  Outcome outcome;
  {
    Locked locked(owner->lock);
    while (!owner->decided) owner->changed.Wait(owner->lock);
    outcome = owner->outcome;
  }
  if (outcome == Outcome::kTaken) owner_ = std::move(owner);
  return outcome;
}

void MachineLock::Release() {
  if (!owner_) return;
  {
    Locked locked(owner_->lock);
    owner_->letGo = true;
    owner_->changed.WakeAll();
  }
  owner_->thread.Join();
  owner_.reset();
}
