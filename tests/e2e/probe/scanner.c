// e2e_scanner HOLD_MS EVERY_NTH_UNSHARED STOP_FILE FOLDER...: behaves as a
// virus scanner, an indexer or a sync client does towards the files it sees
// come: each file added, written or renamed into a FOLDER (at any depth) is
// opened for reading and held HOLD_MS milliseconds from its last change.
// Most are opened sharing reading, writing and deleting: a delete of such a
// file then succeeds, but its name stays until the handle goes. Every
// EVERY_NTH_UNSHARED-th file (0: none) is opened without delete sharing, so
// that a delete or a rename of it fails meanwhile.
//
// A file still open by its writer without sharing cannot be opened; it is
// tried again on every round for up to two seconds, as a scanner that looks
// at a file when its writer closes it would.
//
// A FOLDER that does not exist yet (a fresh installation's) is watched
// through its nearest existing parent, with subtree, and only the names
// under FOLDER count: the parent existed before the run, so the watch's own
// handle never keeps a folder that the run makes, or removes, in place.
// Folders that appear are listed at once as well, since a watch of a subtree
// may see a new folder only after the first files in it were made.
//
// Once every watch is set up, STOP_FILE.ready is created. The program ends
// when STOP_FILE exists, closing every handle, and prints what it did:
//   held N unshared M overflows K
// (overflows: the times the system dropped changes because too many came at
// once; the files then lost were not held). Exit codes: 0 ended by STOP_FILE,
// 1 a FOLDER has no existing parent or cannot be watched, 64 usage.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#define RETRY_MS 2000
#define STOP_POLL_MS 50
#define CHANGE_BUFFER (1 << 20)

typedef struct {
  WCHAR* path;
  HANDLE handle;  // INVALID_HANDLE_VALUE while its writer still holds it
  ULONGLONG release;
  ULONGLONG give_up;
} Held;

typedef struct {
  WCHAR root[MAX_PATH];         // the folder watched, with a trailing backslash
  WCHAR prefix[MAX_PATH];       // what a name below root must begin with to count
  WCHAR folder_path[MAX_PATH];  // the FOLDER watched for, without a trailing backslash
  HANDLE folder;
  OVERLAPPED overlapped;
  DWORD* buffer;
} Watch;

static Held* held;
static size_t held_count, held_capacity;
static DWORD hold_ms, every_nth;
static unsigned long opened, unshared, overflows;

static ULONGLONG Now(void) { return GetTickCount64(); }

static Held* Find(const WCHAR* path) {
  for (size_t i = 0; i < held_count; ++i) {
    if (_wcsicmp(held[i].path, path) == 0) return &held[i];
  }
  return NULL;
}

// Opens the file as the scanner opens it; the n-th file it opens without
// delete sharing when n is a multiple of every_nth.
static int TryOpen(Held* entry) {
  int share_delete = every_nth == 0 || (opened + 1) % every_nth != 0;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (share_delete ? FILE_SHARE_DELETE : 0);
  HANDLE file = CreateFileW(entry->path, GENERIC_READ, share, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  entry->handle = file;
  entry->release = Now() + hold_ms;
  ++opened;
  if (!share_delete) ++unshared;
  return 1;
}

static void Remove(size_t i) {
  if (held[i].handle != INVALID_HANDLE_VALUE) CloseHandle(held[i].handle);
  free(held[i].path);
  held[i] = held[--held_count];
}

// A file seen changed: held anew, or its hold re-armed.
static void Seen(const WCHAR* path) {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  Held* entry = Find(path);
  if (entry != NULL) {
    if (entry->handle != INVALID_HANDLE_VALUE) entry->release = Now() + hold_ms;
    return;
  }
  if (held_count == held_capacity) {
    held_capacity = held_capacity ? 2 * held_capacity : 1024;
    held = realloc(held, held_capacity * sizeof *held);
    if (held == NULL) abort();
  }
  entry = &held[held_count++];
  entry->path = _wcsdup(path);
  entry->handle = INVALID_HANDLE_VALUE;
  entry->give_up = Now() + RETRY_MS;
  TryOpen(entry);
}

// Every file below a folder that has just appeared.
static void SeenFolder(const WCHAR* folder) {
  WCHAR pattern[MAX_PATH];
  if (_snwprintf(pattern, MAX_PATH, L"%ls\\*", folder) >= MAX_PATH) return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
    WCHAR path[MAX_PATH];
    if (_snwprintf(path, MAX_PATH, L"%ls\\%ls", folder, found.cFileName) >= MAX_PATH) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      SeenFolder(path);
    } else {
      Seen(path);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

static void Round(void) {
  ULONGLONG now = Now();
  for (size_t i = 0; i < held_count;) {
    Held* entry = &held[i];
    if (entry->handle == INVALID_HANDLE_VALUE && !TryOpen(entry) && now >= entry->give_up) {
      Remove(i);
    } else if (entry->handle != INVALID_HANDLE_VALUE && now >= entry->release) {
      Remove(i);
    } else {
      ++i;
    }
  }
}

static int Arm(Watch* watch) {
  DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                 FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                 FILE_NOTIFY_CHANGE_CREATION;
  ResetEvent(watch->overlapped.hEvent);
  return ReadDirectoryChangesW(watch->folder, watch->buffer, CHANGE_BUFFER, TRUE, filter, NULL,
                               &watch->overlapped, NULL);
}

static void Changes(Watch* watch) {
  DWORD bytes = 0;
  if (!GetOverlappedResult(watch->folder, &watch->overlapped, &bytes, FALSE)) {
    if (GetLastError() == ERROR_IO_INCOMPLETE) return;
    bytes = 0;
  }
  if (bytes == 0) ++overflows;
  size_t prefix_length = wcslen(watch->prefix);
  BYTE* at = (BYTE*)watch->buffer;
  while (bytes != 0) {
    FILE_NOTIFY_INFORMATION* change = (FILE_NOTIFY_INFORMATION*)at;
    WCHAR name[MAX_PATH];
    size_t length = change->FileNameLength / sizeof(WCHAR);
    if (length < MAX_PATH) {
      wmemcpy(name, change->FileName, length);
      name[length] = 0;
      WCHAR path[MAX_PATH];
      if (change->Action == FILE_ACTION_ADDED && length < prefix_length &&
          watch->prefix[length] == L'\\' && _wcsnicmp(name, watch->prefix, length) == 0) {
        // A level of the FOLDER that did not exist: the FOLDER may be there
        // already, with files, before the subtree's watch reaches it.
        SeenFolder(watch->folder_path);
      } else if (_wcsnicmp(name, watch->prefix, prefix_length) == 0 &&
                 _snwprintf(path, MAX_PATH, L"%ls%ls", watch->root, name) < MAX_PATH) {
        DWORD action = change->Action;
        if (action == FILE_ACTION_ADDED || action == FILE_ACTION_MODIFIED ||
            action == FILE_ACTION_RENAMED_NEW_NAME) {
          DWORD attributes = GetFileAttributesW(path);
          if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (action != FILE_ACTION_MODIFIED) SeenFolder(path);
          } else {
            Seen(path);
          }
        }
      }
    }
    if (change->NextEntryOffset == 0) break;
    at += change->NextEntryOffset;
  }
  if (!Arm(watch)) ++overflows;
}

// Sets the watch on FOLDER, or on its nearest existing parent.
static int Open(Watch* watch, const char* folder) {
  WCHAR wanted[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, folder, -1, wanted, MAX_PATH)) return 0;
  DWORD length = GetFullPathNameW(wanted, MAX_PATH, watch->root, NULL);
  if (length == 0 || length >= MAX_PATH - 1) return 0;
  if (watch->root[length - 1] != L'\\') wcscat(watch->root, L"\\");
  WCHAR full[MAX_PATH];
  wcscpy(full, watch->root);
  wcscpy(watch->folder_path, full);
  watch->folder_path[wcslen(full) - 1] = 0;
  for (;;) {
    DWORD attributes = GetFileAttributesW(watch->root);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
    // Up one level: cut the last name, keep the backslash before it.
    size_t end = wcslen(watch->root) - 1;
    while (end > 0 && watch->root[end - 1] != L'\\') --end;
    if (end == 0 || end < 3) return 0;
    watch->root[end] = 0;
  }
  wcscpy(watch->prefix, full + wcslen(watch->root));
  watch->folder = CreateFileW(
      watch->root, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, NULL);
  if (watch->folder == INVALID_HANDLE_VALUE) return 0;
  watch->overlapped.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
  watch->buffer = malloc(CHANGE_BUFFER);
  return watch->overlapped.hEvent != NULL && watch->buffer != NULL && Arm(watch);
}

int main(int argc, char** argv) {
  if (argc < 5 || argc - 4 > MAXIMUM_WAIT_OBJECTS) {
    fprintf(stderr, "usage: e2e_scanner HOLD_MS EVERY_NTH_UNSHARED STOP_FILE FOLDER...\n");
    return 64;
  }
  hold_ms = strtoul(argv[1], NULL, 10);
  every_nth = strtoul(argv[2], NULL, 10);
  const char* stop_file = argv[3];
  int watch_count = argc - 4;
  Watch* watches = calloc(watch_count, sizeof *watches);
  HANDLE events[MAXIMUM_WAIT_OBJECTS];
  for (int i = 0; i < watch_count; ++i) {
    if (!Open(&watches[i], argv[4 + i])) {
      fprintf(stderr, "cannot watch %s (error %lu)\n", argv[4 + i], GetLastError());
      return 1;
    }
    events[i] = watches[i].overlapped.hEvent;
  }
  char ready[MAX_PATH];
  snprintf(ready, sizeof ready, "%s.ready", stop_file);
  HANDLE marker = CreateFileA(ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  printf("watching\n");
  fflush(stdout);

  ULONGLONG next_stop_check = 0;
  for (;;) {
    // Short waits: the holds expire, and the writer's files are tried again,
    // between changes too.
    WaitForMultipleObjects(watch_count, events, FALSE, 10);
    for (int i = 0; i < watch_count; ++i) {
      if (WaitForSingleObject(events[i], 0) == WAIT_OBJECT_0) Changes(&watches[i]);
    }
    Round();
    if (Now() >= next_stop_check) {
      if (GetFileAttributesA(stop_file) != INVALID_FILE_ATTRIBUTES) break;
      next_stop_check = Now() + STOP_POLL_MS;
    }
  }
  while (held_count > 0) Remove(held_count - 1);
  printf("held %lu unshared %lu overflows %lu\n", opened, unshared, overflows);
  return 0;
}
