// e2e_scanner_check FOLDER HOLD_MS: what a file meets while e2e_scanner,
// started on FOLDER with HOLD_MS and every second file unshared, holds it.
// In a new subfolder of FOLDER:
// - a first file, held with delete sharing: its delete succeeds, yet it
//   still lists, CREATE_NEW on its name fails (error 80) and the subfolder
//   cannot be removed (error 145); its name is free again after HOLD_MS, and
//   not long before;
// - the file then made new there, the scanner's second, held without delete
//   sharing: its delete fails with a sharing violation until it is let go.
// Prints one line per step; exit code 0 when every step went as described.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

static int failures;

// (The error is read here, once the condition has been evaluated.)
static void Expect(int ok, const char* what) {
  DWORD error = GetLastError();
  printf("%s %s (error %lu)\n", ok ? "ok" : "FAILED", what, error);
  if (!ok) ++failures;
}

static HANDLE Make(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written;
    WriteFile(file, "scanned", 7, &written, NULL);
  }
  return file;
}

// The scanner holds the file once an open that shares nothing is refused.
static int HeldWithin(const char* path, DWORD ms) {
  ULONGLONG deadline = GetTickCount64() + ms;
  do {
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    Sleep(5);
  } while (GetTickCount64() < deadline);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  DWORD hold = strtoul(argv[2], NULL, 10);
  char folder[MAX_PATH], path[MAX_PATH];
  snprintf(folder, sizeof folder, "%s\\held", argv[1]);
  snprintf(path, sizeof path, "%s\\first.txt", folder);
  Expect(CreateDirectoryA(folder, NULL), "a new folder");

  HANDLE file = Make(path);
  Expect(file != INVALID_HANDLE_VALUE, "the first file made");
  CloseHandle(file);
  ULONGLONG closed = GetTickCount64();
  Expect(HeldWithin(path, 2000), "the first file is held");
  Expect(DeleteFileA(path), "its delete succeeds");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  Expect(search != INVALID_HANDLE_VALUE, "it still lists");
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  file = Make(path);
  Expect(file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS,
         "CREATE_NEW on its name fails with error 80");
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  Expect(!RemoveDirectoryA(folder) && GetLastError() == ERROR_DIR_NOT_EMPTY,
         "its folder cannot be removed: error 145");

  // The name comes free when the scanner lets go; the file made new there
  // is the scanner's second.
  ULONGLONG deadline = closed + hold + 5000;
  while ((file = Make(path)) == INVALID_HANDLE_VALUE && GetTickCount64() < deadline) Sleep(5);
  ULONGLONG freed = GetTickCount64() - closed;
  printf("the name came free %llu ms after the close\n", freed);
  Expect(file != INVALID_HANDLE_VALUE && freed + 50 >= hold,
         "the name comes free after the hold, not before");
  CloseHandle(file);
  closed = GetTickCount64();
  Expect(HeldWithin(path, 2000), "the second file is held");
  Expect(!DeleteFileA(path) && GetLastError() == ERROR_SHARING_VIOLATION,
         "without delete sharing: its delete fails with error 32");
  deadline = closed + hold + 5000;
  while (!DeleteFileA(path) && GetTickCount64() < deadline) Sleep(5);
  Expect(GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES, "deleted once let go");
  printf("the second file went %llu ms after its close\n", GetTickCount64() - closed);
  Sleep(hold + 200);
  Expect(RemoveDirectoryA(folder), "the folder is removed");
  return failures ? 1 : 0;
}
