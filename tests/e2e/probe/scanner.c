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
// tried again after TRY_EVERY_MS, then after twice as long each time up to
// TRY_MOST_MS, for up to two seconds, so that it is held soon after its
// writer closes it, as a scanner that looks at a file when it is closed
// holds it. (Every TRY_EVERY_MS, the thousands of backups an installer
// holds unshared while it writes took every round's time, and the files
// written meanwhile were held late or not at all.)
//
// The FOLDERs are listed over and over, every level, and a file counts as
// come when its name is new to its folder's listing or its size or write
// time changed since the last one. A round lists again only the folders
// whose write time changed (an entry made, removed or renamed), which
// keeps a round of some 200 folders short; every FULL_EVERY-th round lists
// all, for the files written again in place. (Change notifications do not do under Wine:
// when a few thousand changes come at once, as an installation makes them,
// the kernel's queue of them overflows and Wine delivers none after that,
// with no sign of the loss.) A FOLDER that does not exist yet (a fresh
// installation's) lists as empty until it appears; then all its files are
// new. What the FOLDERs hold when the program starts is not held.
//
// Once the first listing is done, STOP_FILE.ready is created. The program
// ends when STOP_FILE exists, closing every handle, and prints what it did:
//   held N unshared M rounds R late L
// (rounds: the listings made; late: the most milliseconds by which a hold
// outlasted HOLD_MS, which a busy machine lengthens). Exit codes: 0 ended by STOP_FILE, 64 usage.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#define RETRY_MS 2000
#define ROUND_PAUSE_MS 20
#define RELEASE_EVERY_MS 10
#define TRY_EVERY_MS 10
#define TRY_MOST_MS 320
#define FULL_EVERY 25

typedef struct {
  WCHAR* path;
  size_t hash;    // of the path in lower case, which a search compares first
  HANDLE handle;  // INVALID_HANDLE_VALUE while its writer still holds it
  ULONGLONG release;
  ULONGLONG next_try, give_up;
  DWORD wait;  // before the next try, while its writer holds it
} Held;

// What one listing found of a file, in a table by its name in lower case.
typedef struct {
  WCHAR* path;
  ULONGLONG size;
  ULONGLONG written;
} Known;
typedef struct {
  Known* slots;
  size_t capacity, count;
} Listing;

static Held* held;
static size_t held_count, held_capacity;
static DWORD hold_ms, every_nth;
static unsigned long opened, unshared, rounds;
static ULONGLONG late_most;  // the most a hold outlasted HOLD_MS, in ms

// A folder below a FOLDER, with its write time and its files when it was
// last listed.
typedef struct {
  WCHAR* path;
  ULONGLONG written;
  Listing files;
  int root;  // a FOLDER itself, kept while it does not exist
} Folder;
static Folder* folders;
static size_t folder_count, folder_capacity;
static ULONGLONG Now(void) { return GetTickCount64(); }

static size_t Hash(const WCHAR* path) {
  size_t hash = 2166136261u;
  for (; *path; ++path) hash = (hash ^ towlower(*path)) * 16777619u;
  return hash;
}

static Held* Find(const WCHAR* path, size_t hash) {
  for (size_t i = 0; i < held_count; ++i) {
    if (held[i].hash == hash && _wcsicmp(held[i].path, path) == 0) return &held[i];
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
  if (file == INVALID_HANDLE_VALUE) {
    entry->next_try = Now() + entry->wait;
    if (entry->wait < TRY_MOST_MS) entry->wait *= 2;
    return 0;
  }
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
  size_t hash = Hash(path);
  Held* entry = Find(path, hash);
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
  entry->hash = hash;
  entry->handle = INVALID_HANDLE_VALUE;
  entry->give_up = Now() + RETRY_MS;
  entry->wait = TRY_EVERY_MS;
  TryOpen(entry);
}

static void Release(void);

// The slot of PATH in the listing: its own, or the empty one where it goes.
static Known* Slot(Listing* listing, const WCHAR* path) {
  size_t mask = listing->capacity - 1;
  for (size_t i = Hash(path) & mask;; i = (i + 1) & mask) {
    Known* slot = &listing->slots[i];
    if (slot->path == NULL || _wcsicmp(slot->path, path) == 0) return slot;
  }
}

static void Empty(Listing* listing) {
  for (size_t i = 0; i < listing->capacity; ++i) free(listing->slots[i].path);
  free(listing->slots);
  listing->capacity = 1024;
  listing->count = 0;
  listing->slots = calloc(listing->capacity, sizeof *listing->slots);
  if (listing->slots == NULL) abort();
}

static void Add(Listing* listing, const WCHAR* path, ULONGLONG size, ULONGLONG written) {
  if (2 * (listing->count + 1) > listing->capacity) {
    Listing bigger = {calloc(2 * listing->capacity, sizeof(Known)), 2 * listing->capacity, 0};
    if (bigger.slots == NULL) abort();
    for (size_t i = 0; i < listing->capacity; ++i) {
      if (listing->slots[i].path != NULL)
        *Slot(&bigger, listing->slots[i].path) = listing->slots[i];
    }
    bigger.count = listing->count;
    free(listing->slots);
    *listing = bigger;
  }
  Known* slot = Slot(listing, path);
  if (slot->path != NULL) return;
  slot->path = _wcsdup(path);
  slot->size = size;
  slot->written = written;
  ++listing->count;
}

static void AddFolder(const WCHAR* path, int root) {
  for (size_t i = 0; i < folder_count; ++i) {
    if (_wcsicmp(folders[i].path, path) == 0) return;
  }
  if (folder_count == folder_capacity) {
    folder_capacity = folder_capacity ? 2 * folder_capacity : 256;
    folders = realloc(folders, folder_capacity * sizeof *folders);
    if (folders == NULL) abort();
  }
  Folder* folder = &folders[folder_count++];
  folder->path = _wcsdup(path);
  folder->written = 0;
  folder->files.slots = NULL;
  folder->files.capacity = 0;
  Empty(&folder->files);
  folder->root = root;
}

// Lists the folder again: its subfolders join the round, and a file that
// its last listing did not have as it is now has come (unless this is the
// program's first round, which only learns what is there).
static void List(Folder* folder, int first) {
  WCHAR pattern[MAX_PATH];
  if (_snwprintf(pattern, MAX_PATH, L"%ls\\*", folder->path) >= MAX_PATH) return;
  Listing listed = {NULL, 0, 0};
  Empty(&listed);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
      WCHAR path[MAX_PATH];
      if (_snwprintf(path, MAX_PATH, L"%ls\\%ls", folder->path, found.cFileName) >= MAX_PATH) {
        continue;
      }
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // (folder may move as the array grows.)
        size_t at = folder - folders;
        AddFolder(path, 0);
        folder = &folders[at];
        continue;
      }
      ULONGLONG size = (ULONGLONG)found.nFileSizeHigh << 32 | found.nFileSizeLow;
      ULONGLONG written = (ULONGLONG)found.ftLastWriteTime.dwHighDateTime << 32 |
                          found.ftLastWriteTime.dwLowDateTime;
      Add(&listed, path, size, written);
      // (A folder of thousands takes a while: the holds end on time meanwhile.)
      Release();
      if (first) continue;
      Known* before = Slot(&folder->files, path);
      if (before->path == NULL || before->size != size || before->written != written) Seen(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  Empty(&folder->files);
  free(folder->files.slots);
  folder->files = listed;
}

// One round over every folder known; those gone are forgotten, but a
// FOLDER itself is looked for again.
static void Round(int first, int full) {
  for (size_t i = 0; i < folder_count; ++i) {
    Release();
    WIN32_FILE_ATTRIBUTE_DATA data;
    Folder* folder = &folders[i];
    if (!GetFileAttributesExW(folder->path, GetFileExInfoStandard, &data) ||
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      folder->written = 0;
      Empty(&folder->files);
      continue;
    }
    ULONGLONG written =
        (ULONGLONG)data.ftLastWriteTime.dwHighDateTime << 32 | data.ftLastWriteTime.dwLowDateTime;
    if (written == folder->written && !full) continue;
    folder->written = written;
    List(folder, first);
  }
  // The folders gone, but the FOLDERs, are dropped.
  size_t kept = 0;
  for (size_t i = 0; i < folder_count; ++i) {
    if (folders[i].written == 0 && !folders[i].root) {
      Empty(&folders[i].files);
      free(folders[i].files.slots);
      free(folders[i].path);
    } else {
      folders[kept++] = folders[i];
    }
  }
  folder_count = kept;
}

// The holds that ended let go, the files their writers held tried again;
// at most every RELEASE_EVERY_MS, since it is called between any two steps.
static void Release(void) {
  static ULONGLONG next;
  ULONGLONG now = Now();
  if (now < next) return;
  next = now + RELEASE_EVERY_MS;
  for (size_t i = 0; i < held_count;) {
    Held* entry = &held[i];
    if (entry->handle == INVALID_HANDLE_VALUE && (now < entry->next_try || !TryOpen(entry)) &&
        now >= entry->give_up) {
      Remove(i);
    } else if (entry->handle != INVALID_HANDLE_VALUE && now >= entry->release) {
      if (now - entry->release > late_most) late_most = now - entry->release;
      Remove(i);
    } else {
      ++i;
    }
  }
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: e2e_scanner HOLD_MS EVERY_NTH_UNSHARED STOP_FILE FOLDER...\n");
    return 64;
  }
  hold_ms = strtoul(argv[1], NULL, 10);
  every_nth = strtoul(argv[2], NULL, 10);
  const char* stop_file = argv[3];
  for (int i = 4; i < argc; ++i) {
    WCHAR given[MAX_PATH], full[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, argv[i], -1, given, MAX_PATH) ||
        !GetFullPathNameW(given, MAX_PATH, full, NULL)) {
      fprintf(stderr, "not a folder's name: %s\n", argv[i]);
      return 64;
    }
    AddFolder(full, 1);
  }
  for (unsigned long round = 0;; ++round) {
    Round(round == 0, round % FULL_EVERY == 0);
    ++rounds;
    if (round == 0) {
      char ready[MAX_PATH];
      snprintf(ready, sizeof ready, "%s.ready", stop_file);
      HANDLE marker = CreateFileA(ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
      if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
      printf("watching\n");
      fflush(stdout);
    }
    Release();
    if (GetFileAttributesA(stop_file) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(ROUND_PAUSE_MS);
    Release();
  }
  while (held_count > 0) Remove(held_count - 1);
  printf("held %lu unshared %lu rounds %lu late %llu\n", opened, unshared, rounds, late_most);
  return 0;
}
