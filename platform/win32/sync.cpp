#include "platform/sync.h"

#include <windows.h>

struct Lock::State {
  SRWLOCK lock = SRWLOCK_INIT;
};
Lock::Lock() : state_(new State) {}
Lock::~Lock() = default;
void Lock::Acquire() { AcquireSRWLockExclusive(&state_->lock); }
void Lock::Release() { ReleaseSRWLockExclusive(&state_->lock); }

struct Condition::State {
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};
Condition::Condition() : state_(new State) {}
Condition::~Condition() = default;
void Condition::Wait(Lock& lock) {
  SleepConditionVariableSRW(&state_->condition, &lock.state_->lock, INFINITE, 0);
}
void Condition::WakeOne() { WakeConditionVariable(&state_->condition); }
void Condition::WakeAll() { WakeAllConditionVariable(&state_->condition); }

struct JoinableThread::State {
  HANDLE thread = nullptr;
  void (*routine)(void*) = nullptr;
  void* context = nullptr;
};

namespace {

DWORD WINAPI JoinableEntry(LPVOID parameter) {
  auto* state = static_cast<JoinableThread::State*>(parameter);
  state->routine(state->context);
  return 0;
}

}  // namespace

JoinableThread::JoinableThread() = default;
JoinableThread::~JoinableThread() { Join(); }

bool JoinableThread::Start(void (*routine)(void*), void* context, size_t stackSize) {
  Join();
  state_.reset(new State{nullptr, routine, context});
  // A reservation, not a commitment: the address space a 32-bit process
  // spares for each thread stays small.
  state_->thread = CreateThread(nullptr, stackSize, JoinableEntry, state_.get(),
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (state_->thread == nullptr) {
    state_.reset();
    return false;
  }
  return true;
}

void JoinableThread::Join() {
  if (!state_) return;
  WaitForSingleObject(state_->thread, INFINITE);
  CloseHandle(state_->thread);
  state_.reset();
}

unsigned ProcessorCount() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

void PauseMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }
