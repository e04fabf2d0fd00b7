// e2e_close_request TITLE [--send]: asks the top-level window titled TITLE (an
// ANSI text) to close, as the task manager's "End task" does: WM_CLOSE,
// posted, or with --send sent and waited for (at most 10 s). xdotool cannot
// do this: its windowclose destroys the X window behind Wine's back.
//
// Exit codes: 0 delivered, 1 no such window, 2 not delivered, 64 usage.
#include <windows.h>

#include <string.h>

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  int send = argc > 2 && strcmp(argv[2], "--send") == 0;
  HWND window = FindWindowA(NULL, argv[1]);
  if (window == NULL) return 1;
  if (send) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000, &result) ? 0 : 2;
  }
  return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 2;
}
