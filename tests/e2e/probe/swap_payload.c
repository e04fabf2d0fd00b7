// e2e_swap_payload SOURCE TARGET PAYLOAD CHECKSUM: copies the installer
// SOURCE to TARGET and gives the copy another payload: its RCDATA resources
// PAYLOAD and PAYLOAD_CHECKSUM (language-neutral, as the build writes them)
// become the bytes of the files PAYLOAD (a ZIP archive) and CHECKSUM (its
// CRC-32, four bytes, least significant first). All four are Windows paths.
// A test can so install a payload of its own making without a build tree
// of its own.
//
// Exit codes: 0 done, 1 copy failed, 2 a file unreadable, 3 the update
// could not begin, 4 a resource not replaced, 5 the update not written,
// 64 usage.
#include <windows.h>

// The whole file in a heap block; NULL when it cannot be read.
static void* ReadWhole(const char* path, DWORD* size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  void* bytes = NULL;
  DWORD got = 0;
  if (low != INVALID_FILE_SIZE && high == 0) bytes = HeapAlloc(GetProcessHeap(), 0, low ? low : 1);
  if (bytes != NULL && (!ReadFile(file, bytes, low, &got, NULL) || got != low)) {
    HeapFree(GetProcessHeap(), 0, bytes);
    bytes = NULL;
  }
  CloseHandle(file);
  *size = low;
  return bytes;
}

int main(int argc, char** argv) {
  if (argc != 5) return 64;
  if (!CopyFileA(argv[1], argv[2], FALSE)) return 1;
  DWORD payloadSize = 0;
  DWORD checksumSize = 0;
  void* payload = ReadWhole(argv[3], &payloadSize);
  void* checksum = ReadWhole(argv[4], &checksumSize);
  if (payload == NULL || checksum == NULL || checksumSize != 4) return 2;

  HANDLE update = BeginUpdateResourceA(argv[2], FALSE);
  if (update == NULL) return 3;
  const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  if (!UpdateResourceA(update, (LPCSTR)RT_RCDATA, "PAYLOAD", neutral, payload, payloadSize) ||
      !UpdateResourceA(update, (LPCSTR)RT_RCDATA, "PAYLOAD_CHECKSUM", neutral, checksum,
                       checksumSize)) {
    EndUpdateResourceA(update, TRUE);
    return 4;
  }
  return EndUpdateResourceA(update, FALSE) ? 0 : 5;
}
