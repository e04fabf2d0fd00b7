// A small window for checking the end-to-end harness itself: a borderless
// window of one known colour with a Chinese title, which ends with a code
// that tells how it was ended.
//
//   left-button release     -> exit code 7
//   right-button release    -> a task-modal box "信息：" (Yes/No); Yes -> 10, No -> 11
//   closed by the system    -> exit code 0 (Alt+F4, WM_CLOSE)
//   middle-button release   -> the folder-browse dialog as the installer
//                              opens it; the window's title becomes the
//                              picked path, or "取消" when nothing was picked
//
// With "--chdir" on the command line it makes its own folder the current
// folder, as the installer does at start-up.
//
// With "--keeper FILE" (a Windows path, the rest of the command line) its
// window stays hidden: once the window exists, and so the prefix's desktop
// and graphics driver are there, it creates FILE and then waits until it is
// ended from outside. The harness keeps the prefix's desktop up with it.
//
// With "--holder FILE" (a Windows path, the rest of the command line) its
// window stays hidden too: it opens the existing FILE for reading and
// writing while sharing reading and writing, as a program that lets others
// write its file does, creates FILE.held once it holds it, and waits until
// it is ended from outside.
#include <shlobj.h>
#include <windows.h>

#include <string.h>

#define PROBE_LEFT 100
#define PROBE_TOP 100
#define PROBE_WIDTH 200
#define PROBE_HEIGHT 150
#define PROBE_COLOUR RGB(200, 40, 90)

static int exitCode = 0;

static void EndWith(HWND window, int code) {
  exitCode = code;
  DestroyWindow(window);
}

static void BrowseForFolder(HWND window) {
  char displayName[MAX_PATH] = {0};
  char path[MAX_PATH] = {0};
  BROWSEINFOA info = {0};
  info.hwndOwner = window;
  info.pszDisplayName = displayName;
  info.lpszTitle = "请选择安装位置";
  info.ulFlags = 0x77;
  LPITEMIDLIST picked = SHBrowseForFolderA(&info);
  if (picked != NULL && SHGetPathFromIDListA(picked, path)) {
    SetWindowTextA(window, path);
  } else {
    SetWindowTextA(window, "取消");
  }
  CoTaskMemFree(picked);
}

static LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONUP:
      EndWith(window, 7);
      return 0;
    case WM_RBUTTONUP: {
      int answer = MessageBoxA(NULL, "继续吗？", "信息：", MB_YESNO | MB_TASKMODAL);
      EndWith(window, answer == IDYES ? 10 : 11);
      return 0;
    }
    case WM_MBUTTONUP:
      BrowseForFolder(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(exitCode);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

static void ChangeToOwnFolder(void) {
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(NULL, path, sizeof(path));
  char* lastSlash = strrchr(path, '\\');
  if (lastSlash != NULL) {
    *lastSlash = '\0';
    SetCurrentDirectoryA(path);
  }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)previous;
  (void)show;
  const char* keeperFile = strstr(commandLine, "--keeper ");
  const char* heldFile = strstr(commandLine, "--holder ");
  if (strstr(commandLine, "--chdir") != NULL) ChangeToOwnFolder();
  OleInitialize(NULL);

  WNDCLASSA windowClass = {0};
  windowClass.lpfnWndProc = ProbeProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(NULL, IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(PROBE_COLOUR);
  windowClass.lpszClassName = "E2EProbe";
  if (!RegisterClassA(&windowClass)) return 2;

  DWORD style = keeperFile != NULL || heldFile != NULL ? WS_POPUP : WS_POPUP | WS_VISIBLE;
  HWND window = CreateWindowExA(0, "E2EProbe", "探针 - 窗口", style, PROBE_LEFT, PROBE_TOP,
                                PROBE_WIDTH, PROBE_HEIGHT, NULL, NULL, instance, NULL);
  if (window == NULL) return 3;
  if (keeperFile != NULL) {
    HANDLE ready = CreateFileA(keeperFile + strlen("--keeper "), GENERIC_WRITE, 0, NULL,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready == INVALID_HANDLE_VALUE) return 4;
    CloseHandle(ready);
  }
  if (heldFile != NULL) {
    char marker[MAX_PATH + 8];
    const char* path = heldFile + strlen("--holder ");
    /* Kept open until the process ends. */
    HANDLE held =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE) return 5;
    wsprintfA(marker, "%s.held", path);
    HANDLE ready =
        CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready == INVALID_HANDLE_VALUE) return 6;
    CloseHandle(ready);
  }

  MSG message;
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return (int)message.wParam;
}
