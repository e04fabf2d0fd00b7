#!/bin/bash
# Installations where the system gets in the way: a destination drive whose
# folder takes no new entries, a missing desktop folder, a temporary folder
# that takes no file. Folders are made unwritable with the immutable flag,
# which holds even for root (plain permissions do not).
# Usage: test_robustness.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
. "$(dirname "$0")/box_text.sh"
begin_installation_test robustness "$1"
render_log_texts "${LOG_TEXTS[2]}" "${LOG_TEXTS[3]}"

IMMUTABLE=()
lock_folder() { mkdir -p "$1" && chattr +i "$1" && IMMUTABLE+=("$1"); }
unlock_folders() {
  local folder
  for folder in "${IMMUTABLE[@]}"; do chattr -i "$folder" 2>/dev/null; done
  IMMUTABLE=()
}
trap 'unlock_folders; e2e_end' EXIT
if ! lock_folder "$E2E_TMP/probe-flag"; then
  log "SKIP the file system here has no immutable flag"
  exit 77
fi
unlock_folders

reset() { unlock_folders; rm -rf "${D:?}"/* "$LNK" "$E2E_TEMP_DIR/tool.zip"; }

# --- the destination drive's folder takes no new entries ---------------------
# No folder can be made on D:, so the click refuses the folder before the
# archive is staged: it is told, and nothing is claimed.
lock_folder "$D"
installer_start locked_d || exit 1
click_install
answer_notice
failure=$(find_other_info_box "$NOTICE" 30)
check "locked D: a message box 信息： says D: cannot be written to" [ -n "$failure" ]
file=$(shot locked-d-refused)
check "locked D: nothing was begun (the log shows nothing)" \
  [ "$(off_page "$file" "${LOG_LABEL[@]}")" = 0 ]
check "locked D: no tool.zip in the temporary folder" [ ! -e "$E2E_TEMP_DIR/tool.zip" ]
check "locked D: the log does not claim a shortcut" eval '! log_reads "$file" "${LOG_TEXTS[2]}"'
check "locked D: no shortcut" [ ! -e "$LNK" ]
check "locked D: no completion prompt" eval '! window_named "$PROMPT_TITLE"'
key "$failure" Return
check "locked D: the window stays for another try" eval '! wait_until 2 win_exited locked_d'
check "locked D: nothing written on D:" [ -z "$(ls -A "$D")" ]
# Once D: takes entries again, a second click completes.
unlock_folders
run_to_prompt locked-d-retry || exit 1
key "$PROMPT" n
check "locked D: the retry ends with exit code 0" [ "$(win_wait_exit locked_d 20)" = 0 ]
faults=$(python3 "$INSPECT" tree "$PAYLOAD" "$FOLDER")
check "locked D: the retry installs every entry" [ -z "$faults" ]

# --- no desktop folder: the shortcut fails, the installation still ends --------
reset
rm -rf "$E2E_DESKTOP"
lock_folder "$(dirname "$E2E_DESKTOP")"
installer_start no_desktop || exit 1
run_to_prompt no-desktop || exit 1
check "no desktop: the log reads 3.创建快捷方式..失败" log_reads "$PROMPT_SHOT" "${LOG_TEXTS[3]}"
key "$PROMPT" n
check "no desktop: exit code 0" [ "$(win_wait_exit no_desktop 20)" = 0 ]
check "no desktop: no shortcut made elsewhere (the installer's folder)" [ ! -e "$BIN/BrivonaJuniper.lnk" ]
faults=$(python3 "$INSPECT" tree "$PAYLOAD" "$FOLDER")
check "no desktop: every entry installed" [ -z "$faults" ]
check "no desktop: no tool.zip left" eval '[ ! -e "$E2E_TEMP_DIR/tool.zip" ] && [ ! -e "$D/tool.zip" ]'
unlock_folders
mkdir -p "$E2E_DESKTOP"

# --- the temporary folder takes no file: staged at the drive's root -------------
reset
lock_folder "$E2E_TEMP_DIR"
installer_start locked_temp || exit 1
run_to_prompt locked-temp || exit 1
check "locked temp: the installation completes" log_reads "$PROMPT_SHOT" "${LOG_TEXTS[2]}"
check "locked temp: the payload is staged as D:\\tool.zip" cmp -s "$PAYLOAD" "$D/tool.zip"
key "$PROMPT" n
check "locked temp: exit code 0" [ "$(win_wait_exit locked_temp 20)" = 0 ]
check "locked temp: D:\\tool.zip is deleted" [ ! -e "$D/tool.zip" ]
check "locked temp: the shortcut is made" [ -f "$LNK" ]
unlock_folders

# --- a tool.zip of the user's own at the drive's root ---------------------------
# Only the staging file the installation wrote is deleted, and the drive's
# root is staged to only where no tool.zip is: the user's stays as it was,
# whether the installation completes or no place takes the archive.
STAGING_FAILED_TEXT="写入失败！Windows7请以管理员身份运行，建议关闭杀毒，再重试${CRLF}《确定》后将关闭本安装程序"
own_zip() { echo "the user's own archive, not the installer's" >"$D/tool.zip"; }
own_zip_unchanged() {
  [ "$(cat "$D/tool.zip" 2>/dev/null)" = "the user's own archive, not the installer's" ]
}
reset
own_zip
installer_start own_zip || exit 1
run_to_prompt own-zip || exit 1
check "own D:\\tool.zip: the installation completes" log_reads "$PROMPT_SHOT" "${LOG_TEXTS[2]}"
key "$PROMPT" n
check "own D:\\tool.zip: exit code 0" [ "$(win_wait_exit own_zip 20)" = 0 ]
check "own D:\\tool.zip: still there after the completion, unchanged" own_zip_unchanged
check "own D:\\tool.zip: the staged tool.zip in the temporary folder is deleted" \
  [ ! -e "$E2E_TEMP_DIR/tool.zip" ]
faults=$(python3 "$INSPECT" tree "$PAYLOAD" "$FOLDER")
check "own D:\\tool.zip: every entry installed" [ -z "$faults" ]

reset
own_zip
lock_folder "$E2E_TEMP_DIR"
E2E_WINEDEBUG=$TRACE installer_start own_zip_locked_temp || exit 1
click_install
answer_notice
failure=$(find_other_info_box "$NOTICE" 30)
check "own D:\\tool.zip, locked temp: a box 信息： tells of the failed write" [ -n "$failure" ]
check "own D:\\tool.zip, locked temp: the box reads 写入失败！…" \
  box_says own_zip_locked_temp "$STAGING_FAILED_TEXT"
key "$failure" Return
check "own D:\\tool.zip, locked temp: after OK the program ends with exit code 0" \
  [ "$(win_wait_exit own_zip_locked_temp 20)" = 0 ]
check "own D:\\tool.zip, locked temp: still there, unchanged" own_zip_unchanged
check "own D:\\tool.zip, locked temp: nothing extracted" [ ! -e "$D/Brivona软件" ]
unlock_folders

# --- no display ---------------------------------------------------------------
# A start that can make no window (here: no X display that answers, so Wine
# has no graphics driver for the program) ends with exit code 255 and, as
# its fatal-error box cannot be shown either, leaves the reason on standard
# error.
(DISPLAY=:9999 win_start no_display "$INSTALLER")
code=$(win_wait_exit no_display 60)
said=$(iconv -f GBK -t UTF-8 -c "$E2E_TMP/no_display.out")
log "no display: exit code $code; standard error: $(tr '\r\n' '  ' <<<"$said")"
check "no display: exit code 255" [ "$code" = 255 ]
check "no display: the fatal error is on standard error" \
  grep -q "fatal error: .*载入启动窗口失败" <<<"$(tr -d '\r\n' <<<"$said")"

e2e_finish
