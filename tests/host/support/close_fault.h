// A close that fails: host_tests is linked with every call of close()
// going through __wrap_close (ld's --wrap), which reports a failure (EIO,
// as a network file system does for data it could not write) when the file
// being closed has the armed name (or the armed error: ENOSPC, as such a
// file system reports a full disk). The descriptor is closed all the same.
#pragma once

#include <string>

// From now on, closing a file named name (the last path component) fails.
// With afterOpenOf, each such close first waits (at most 20 s) until a file
// of that name has been opened for writing: the failure then comes while
// that file is being written, whatever the threads' timing.
void FailClosesOf(const std::string& name, int error = 5 /* EIO */,
                  const std::string& afterOpenOf = "");

// Called by the open() wrapper (support/read_only_refusal.h) after each open
// for writing that succeeded.
void NoteOpenedForWriting(const char* path);
