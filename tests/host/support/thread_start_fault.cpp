/*
 * Makes JoinableThread::Start report failure once a set number of starts has gone through, by a
 * process-wide flag and countdown that a ThreadStartFault object sets and the linked wrapper
 * reads.
 */
#include "tests/host/support/thread_start_fault.h"

#include <atomic>
#include <cstddef>

#include "platform/sync.h"

namespace {

std::atomic<bool> armed{false};
std::atomic<int> allowedStarts{0};
std::atomic<int> refusals{0};

}  // namespace

ThreadStartFault::ThreadStartFault(int allowed) {
  allowedStarts = allowed;
  refusals = 0;
  // Armed last, so that no start on another thread meets the flag with an old countdown.
  armed = true;
}

ThreadStartFault::~ThreadStartFault() { armed = false; }

int ThreadStartFault::Refusals() { return refusals; }

// JoinableThread::Start(void (*)(void*), void*, size_t), called with the
// object as its first argument.
extern "C" bool __real__ZN14JoinableThread5StartEPFvPvES0_m(JoinableThread* self,
                                                            void (*routine)(void*), void* context,
                                                            size_t stackSize);

extern "C" bool __wrap__ZN14JoinableThread5StartEPFvPvES0_m(JoinableThread* self,
                                                            void (*routine)(void*), void* context,
                                                            size_t stackSize) {
  // With 1 allowed, the first start reads 1 and passes, the second reads 0 and is refused.
  if (armed && allowedStarts-- <= 0) {
    ++refusals;
    return false;
  }
  return __real__ZN14JoinableThread5StartEPFvPvES0_m(self, routine, context, stackSize);
}
