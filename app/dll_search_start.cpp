// The installer's first code: a TLS callback. The loader calls it once the
// executable's imports are mapped (all of them KnownDLLs) and before the
// entry point, so before the C runtime's start-up and every static
// constructor; from here on no DLL comes from the current folder, and none
// from the installer's folder where the system allows it. It runs inside the
// loader lock, so it only changes the search and loads nothing: the
// libraries to load early are loaded at the top of WinMain.
//
// This file is compiled into the program as an object file, not taken from
// a static library: nothing refers to the callback's pointer, and the linker
// would leave it out of the program if it had to pull it from an archive.
#include <windows.h>

#include "platform/win32/dll_search.h"

namespace {

void NTAPI OnTlsEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) RestrictDllSearchToSystemFolder();
}

}  // namespace

// The C runtime's TLS directory lists the callbacks placed in the sections
// .CRT$XLA to .CRT$XLZ, in the order of their names; the linker keeps them.
// XLB comes before the runtime's own (XLC, XLD).
extern "C" {
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK installerDllSearchCallback =
    OnTlsEvent;
}
