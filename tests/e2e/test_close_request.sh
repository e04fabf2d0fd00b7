#!/bin/bash
# A close request from outside (WM_CLOSE, what the task manager's End task
# sends) ends the installer as its close mark does, also while the notice
# before installing is open: exit code 0 through the orderly end (the
# shutdown steps and the registered clean-up, which a fatal error skips), no
# error box, and nothing written (no tool.zip, no installation folder).
# Usage: test_close_request.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
begin_installation_test close_request "$1"
CLOSE_REQUEST="$BIN/e2e_close_request.exe"
[ -f "$CLOSE_REQUEST" ] || { log "no $CLOSE_REQUEST"; exit 1; }

nothing_written() {
  [ -z "$(ls -A "$D")" ] && [ ! -e "$E2E_TEMP_DIR/tool.zip" ] && [ ! -e "$(drive_c)/tool.zip" ]
}

# when how: the installer's state when the request comes (idle: nothing
# open; notice: the notice after the click is open), and how the request is
# made (post: PostMessage; send: SendMessage, waiting for the answer).
for row in "idle post" "notice post" "notice send"; do
  read -r when how <<<"$row"
  name="$when-$how"
  installer_start "$name" || exit 1
  if [ "$when" = notice ]; then
    click_install
    find_window "$INFO_TITLE" 15 >/dev/null || { log "$name: no notice"; exit 1; }
  fi
  shot "$name-before" >/dev/null
  win_start "$name-request" "$CLOSE_REQUEST" "$INSTALLER_TITLE" $([ "$how" = send ] && echo --send)
  check "$name: the request reaches the window" [ "$(win_wait_exit "$name-request" 20)" = 0 ]
  check "$name: the installer ends with exit code 0" [ "$(win_wait_exit "$name" 20)" = 0 ]
  shot "$name-after" >/dev/null
  # The fatal-error report writes its reason to standard error before its
  # box, which the pending quit may close before any screenshot.
  check "$name: no fatal-error report" eval '! grep -aq "fatal error" "$E2E_TMP/$name.out"'
  check "$name: no window of the installer is left" \
    eval 'window_gone "$INSTALLER_TITLE" && window_gone "$INFO_TITLE" && window_gone "错误"'
  check "$name: nothing written (no tool.zip, nothing on D:)" nothing_written
done

e2e_finish
