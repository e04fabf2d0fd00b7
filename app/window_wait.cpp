#include "app/window_wait.h"

#include <windows.h>

#include "app/window/installer_window.h"
#include "app/window/toolkit.h"
#include "platform/win32/scoped_handle.h"

namespace {

// How long a program that is ending, its window gone, waits for the work:
// a listing or an open on a network share that stopped answering may take
// minutes.
constexpr DWORD kEndingWaitMs = 1000;

struct Work {
  void (*routine)(void*);
  void* context;
};

DWORD WINAPI RunWork(LPVOID parameter) {
  const Work* work = static_cast<const Work*>(parameter);
  work->routine(work->context);
  return 0;
}

// Dispatches the thread's messages until thread has ended; false when the
// quit message came first. No event is raised here (the message loop's
// pre-translation is left out), as inside a task-modal box.
bool DispatchUntilEnded(HANDLE thread) {
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The work may still use what the caller owns: it finishes first,
        // unless it outlasts the bound; having written nothing, the
        // process may then end at once.
        if (WaitForSingleObject(thread, kEndingWaitMs) == WAIT_TIMEOUT) {
          TerminateProcess(GetCurrentProcess(), static_cast<UINT>(message.wParam));
        }
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    // Also wakes for messages sent by other threads and programs, which
    // PeekMessage serves.
    const DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke != WAIT_OBJECT_0 + 1) {  // the wait itself failed
      WaitForSingleObject(thread, INFINITE);
      return true;
    }
  }
}

}  // namespace

bool RunWhileWindowWaits(void (*routine)(void*), void* context) {
  Work work{routine, context};
  HWND window = GetFormWindow(kInstallerFormId);
  // EnableWindow answers whether the window was disabled before: a window
  // someone else disabled is left to them.
  const bool disabled = window != nullptr && !EnableWindow(window, FALSE);
  ScopedHandle thread(CreateThread(nullptr, 0, RunWork, &work, 0, nullptr));
  bool goesOn = true;
  if (thread.valid()) {
    goesOn = DispatchUntilEnded(thread.get());
  } else {
    RunWork(&work);
  }
  if (disabled && IsWindow(window)) EnableWindow(window, TRUE);
  return goesOn;
}
