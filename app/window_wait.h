// Work too long for the window thread, done on a thread of its own while the
// window keeps repainting and answering other programs' messages.
#pragma once

// Runs work(context) on a new thread and waits for it on the window thread
// while dispatching its messages, with the installer window disabled as a
// task-modal box disables it: it repaints, but takes no click and raises no
// event. When no thread can be started, the work runs on the calling thread.
//
// False when the program began to end meanwhile (a close request from
// outside destroyed the window): the quit message is posted again for the
// message loop, which ends the program once the caller has returned to it.
// Either way the work has finished on return, so its context may go. Work
// that has not finished a second after the end began is not waited for:
// the process ends there, with the quit message's code.
//
// The work must only read, so that the process may end in the middle of
// it, and must not use the window or the toolkit's settings: once the
// program ends, nothing dispatches their messages any more.
bool RunWhileWindowWaits(void (*work)(void* context), void* context);

// The same for a callable, usually a lambda that captures by reference.
template <typename Work>
bool RunWhileWindowWaits(const Work& work) {
  return RunWhileWindowWaits([](void* context) { (*static_cast<const Work*>(context))(); },
                             const_cast<Work*>(&work));
}
