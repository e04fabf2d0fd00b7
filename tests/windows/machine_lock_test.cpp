// The lock one installation holds on the machine: a named mutex in the
// global namespace, taken on one thread and let go from another, free again
// when its holder ended without letting go.
#include "platform/machine_lock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/sync.h"

namespace {

using Outcome = MachineLock::Outcome;

// A name of this run's own, with the prefix the installer's name has.
std::string MutexName(const char* what) {
  return "Global\\MachineLockTest." + std::to_string(GetCurrentProcessId()) + "." + what;
}

// What the system says of the named mutex to a thread that does not hold
// it: WAIT_OBJECT_0 (it was free), WAIT_ABANDONED or WAIT_TIMEOUT (held).
// A mutex taken here is released again at once.
DWORD Probe(const std::string& name) {
  HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
  if (mutex == nullptr) return WAIT_FAILED;
  const DWORD state = WaitForSingleObject(mutex, 0);
  if (state == WAIT_OBJECT_0 || state == WAIT_ABANDONED) ReleaseMutex(mutex);
  CloseHandle(mutex);
  return state;
}

struct ReleaseFromThread {
  MachineLock* lock;
  DWORD thread = 0;
};

void ReleaseHere(void* context) {
  auto& call = *static_cast<ReleaseFromThread*>(context);
  call.thread = GetCurrentThreadId();
  call.lock->Release();
}

// Another holder of the mutex that ends, as a killed process does, without
// letting go.
DWORD WINAPI TakeAndEnd(LPVOID name) {
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, static_cast<const char*>(name));
  if (mutex == nullptr || WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0) return 1;
  CloseHandle(mutex);
  return 0;
}

TEST(MachineLock, TakenOnOneThreadHeldAgainstOthersAndLetGoFromAnother) {
  const std::string name = MutexName("threads");
  MachineLock first;
  MachineLock second;
  ASSERT_EQ(first.TryTake(name), Outcome::kTaken);
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(Probe(name), static_cast<DWORD>(WAIT_TIMEOUT)) << "the named mutex itself is owned";
  EXPECT_EQ(second.TryTake(name), Outcome::kHeldElsewhere);
  EXPECT_FALSE(second.Held());

  // Kept open here, so that the mutex outlives the lock's own handle and
  // shows how it was let go.
  HANDLE kept = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  ASSERT_NE(kept, nullptr);
  ReleaseFromThread call{&first};
  JoinableThread other;
  ASSERT_TRUE(other.Start(&ReleaseHere, &call, 64 * 1024));
  other.Join();
  EXPECT_NE(call.thread, GetCurrentThreadId());
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(Probe(name), static_cast<DWORD>(WAIT_OBJECT_0)) << "released, not abandoned";
  CloseHandle(kept);

  EXPECT_EQ(second.TryTake(name), Outcome::kTaken);
  second.Release();
  EXPECT_EQ(first.TryTake(name), Outcome::kTaken) << "taken again after a release";
}

TEST(MachineLock, AMutexWhoseHolderEndedWithoutLettingGoIsFree) {
  const std::string name = MutexName("abandoned");
  // Kept open throughout: without any handle the mutex would be gone, and
  // free for that reason alone.
  HANDLE kept = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(kept, nullptr);
  HANDLE holder = CreateThread(nullptr, 0, TakeAndEnd, const_cast<char*>(name.c_str()), 0, nullptr);
  ASSERT_NE(holder, nullptr);
  WaitForSingleObject(holder, INFINITE);
  DWORD took = 1;
  GetExitCodeThread(holder, &took);
  CloseHandle(holder);
  ASSERT_EQ(took, 0u) << "the other holder could not take the mutex";

  MachineLock lock;
  EXPECT_EQ(lock.TryTake(name), Outcome::kTaken);
  MachineLock later;
  EXPECT_EQ(later.TryTake(name), Outcome::kHeldElsewhere) << "the abandoned mutex is held again";
  lock.Release();
  CloseHandle(kept);
}

}  // namespace
