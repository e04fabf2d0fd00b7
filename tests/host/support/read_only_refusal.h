// Windows refuses to open a read-only file for writing whoever asks, while
// Linux lets root write any file, and the tests run as root. host_tests is
// linked with every call of open() going through __wrap_open (ld's --wrap),
// which, while armed, refuses an open for writing of an existing file that
// lacks the owner's write permission with EACCES, as Windows would.
#pragma once

class ReadOnlyRefusal {
 public:
  ReadOnlyRefusal();
  ~ReadOnlyRefusal();
  ReadOnlyRefusal(const ReadOnlyRefusal&) = delete;
  ReadOnlyRefusal& operator=(const ReadOnlyRefusal&) = delete;

  // How many opens were refused while armed.
  static int Refusals();
};
