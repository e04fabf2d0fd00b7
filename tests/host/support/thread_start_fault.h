// Threads that cannot be started: host_tests is linked with every call of
// JoinableThread::Start going through a wrapper (ld's --wrap, by the
// function's mangled name), which, while armed, lets the first `allowed`
// starts through and refuses every later one, as a system out of threads or
// address space would.
#pragma once

class ThreadStartFault {
 public:
  explicit ThreadStartFault(int allowed);
  ~ThreadStartFault();
  ThreadStartFault(const ThreadStartFault&) = delete;
  ThreadStartFault& operator=(const ThreadStartFault&) = delete;

  // How many starts were refused while armed.
  static int Refusals();
};
