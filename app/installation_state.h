// One installation at a time: while a worker runs, the install button and
// the folder label ignore the user.
#pragma once

#include <atomic>

extern std::atomic<bool> installationRunning;

// Whether an installation stages or extracts: it has not reached its
// completion, and a stop would still undo it.
bool InstallationBusy();

// Asks a busy installation to stop as soon as it can and to put back what
// it changed; the worker then deletes the staged archive and ends without a
// box, and InstallationBusy turns false. Any thread.
void RequestInstallationStop();

// The files a completed installation replaced: BeginInstallationCleanup
// starts removing them on a thread of their own once waitFirst returned
// there, FinishInstallationCleanup waits until they are gone (removing them
// itself if nothing began to).
void BeginInstallationCleanup(void (*waitFirst)());
void FinishInstallationCleanup();

// The files a completed installation kept, held since its checks, are let
// go (the cleanup does it first, once its wait is over): the product may
// start. Done on return.
void ReleaseKeptFiles();

// The completion has begun: nothing stops the installation any more.
void EnterCompletion();

// Deletes the staging file this installation wrote, if it wrote one, and
// no other. The installation worker only.
void DeleteStagedArchive();

// Lets other installers of the product line install: this one has ended or
// put the folder back, and its staged archive is gone. Any thread.
void ReleaseInstallationLock();
