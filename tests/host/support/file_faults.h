// Faults armed for the rest of a (child) process, by the last component of
// a path: a create that fails, an end of the process at a create, as when
// the program is killed or the power goes, and a rename that is refused.
// host_tests is linked with open() going through support/read_only_refusal's
// wrapper, which asks here, and renameat2() through __wrap_renameat2.
#pragma once

#include <string>

// Opens that create a file of this name fail with error.
void FailCreatesOf(const std::string& name, int error);

// The process is killed (SIGKILL) once a file of this name is opened for
// writing.
void KillAtCreateOf(const std::string& name);

// action runs, on the creating thread, when a file of this name is created:
// whatever it does comes after that create, whatever the threads' timing.
void CallAtCreateOf(const std::string& name, void (*action)());

// action runs, on the renaming thread, before a rename to this name.
void CallAtRenameTo(const std::string& name, void (*action)());

// Renames to this name are refused with error.
void RefuseRenamesTo(const std::string& name, int error);
// Only those that would replace a file there, as Windows refuses to replace
// a read-only file or one another program holds.
void RefuseReplacingRenamesTo(const std::string& name, int error);

// Deletes of a file of this name are refused with error, times times (-1:
// always), as Windows refuses while a scanner holds the file without
// delete sharing; renames of it are refused meanwhile as well.
void RefuseDeletesOf(const std::string& name, int error, int times);

// From now on, every flush of a file named "journal" (or "journal.new",
// which then takes that name) is counted and what it put on the disk kept;
// a rename into a backup folder ("~bk") whose backup no flushed line names,
// or a deletion of a backup before a flushed line says the extraction
// completed or that the backup only goes, ends the process with a message
// on standard error (exit code 86), as what a power loss there would lose.
void CheckJournalOrder();
int JournalFlushes();

// For the open() wrapper: -1 with errno set when the open must fail.
int OpenFault(const char* path, int flags);
