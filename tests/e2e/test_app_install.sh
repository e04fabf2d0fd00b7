#!/bin/bash
# A product of an application's shape (app_product.sh: some 3,100 files,
# entries large enough on average that the extraction reads and inflates on
# several lanes) installed through the window to the end: answering No,
# then again over it answering Yes (the product starts). Each time the
# process ends with exit code 0, every file is there, and no staged
# tool.zip is left, in the temporary folder nor at a drive's root: the
# completion can delete it only once every lane has let go of it.
# Usage: test_app_install.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
. "$(dirname "$0")/app_product.sh"
begin_installation_test app_install "$1"
APP_INSTALLER="$E2E_TMP/installer-app.exe"
app_installer "$APP_INSTALLER" || exit 1
# With one processor the extraction has one lane, and this test shows less.
log "$(nproc) processors for Wine's programs"

where_staged() { ls -l "$E2E_TEMP_DIR/tool.zip" "$(drive_c)/tool.zip" "$D/tool.zip" 2>/dev/null; }

# install LABEL KEY: an installation to the end, the prompt answered with
# KEY (n: No, Return: Yes), then what it must leave.
install() {
  local label=$1 started
  rm -f "$LNK"
  installer_start "$label" "$APP_INSTALLER" || return 1
  started=$(date +%s%N)
  run_to_prompt "$label" || return 1
  log "$label: from the click to the prompt $((($(date +%s%N) - started) / 1000000)) ms"
  key "$PROMPT" "$2"
  check "$label: exit code 0" [ "$(win_wait_exit "$label" 60)" = 0 ]
  check "$label: no tool.zip in the temporary folder or at a drive's root" no_staged_archive
  no_staged_archive || log "$label: left $(where_staged)"
  check "$label: every file installed, with its bytes and time" installed_whole
  check "$label: no backup folder left" [ ! -e "$FOLDER/~bk" ]
  check "$label: the shortcut is made" [ -f "$LNK" ]
}

# --- a fresh installation, answering No ----------------------------------------------
install no n || exit 1
check "no: the product is not started" eval '! wait_until 3 window_named "$PRODUCT_TITLE"'

# --- again over it, answering Yes ----------------------------------------------------
install yes Return || exit 1
product=$(find_window "$PRODUCT_TITLE" 20)
check "yes: the product's window appears" [ -n "$product" ]
[ -n "$product" ] && shot product >/dev/null

e2e_finish
