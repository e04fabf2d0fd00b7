#!/bin/bash
# Installations through the window into a folder on a network share,
# \\srv\share\prod, which the prefix maps to a Unix folder. The user's
# documents folder is redirected to \\srv\share, as offices redirect it, so
# that the folder-browse dialog offers the share's folders under 文档 and
# picking prod gives the network path. A product of some 6,000 files:
# - version A installed whole;
# - version B over it, closed with the close mark part-way: A is there
#   again, every file with its bytes, size, time and attributes, and no
#   backup folder;
# - version B installed whole: every file B's, no backup folder, the
#   shortcut pointing to the share.
# Usage: test_share_window.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
begin_installation_test share_window "$1"
. "$(dirname "$0")/midway.sh"
SHOT_AT=100
CLOSE_AT=300

SHARE="$E2E_TMP/share"
FOLDER="$SHARE/prod/BrivonaJuniper"
PICKED='\\srv\share\prod\BrivonaJuniper'
mkdir -p "$SHARE/prod" "$WINEPREFIX/dosdevices/unc/srv"
ln -sfn "$SHARE" "$WINEPREFIX/dosdevices/unc/srv/share"
for key in 'User Shell Folders' 'Shell Folders'; do
  win_start "redirect-$key" reg add "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\$key" \
    /v Personal /d '\\srv\share' /f
  [ "$(win_wait_exit "redirect-$key" 30)" = 0 ] || { log "the documents folder not redirected"; exit 1; }
done
render_folder_texts "$PICKED"

# pick_share NAME: in the folder-browse dialog, 文档 (the item above 我的电脑)
# opened and its first folder, prod, picked; the caption then names the
# installation folder on the share.
pick_share() {
  local dialog file
  click "$INST" 60 380
  dialog=$(find_window "$BROWSE_TITLE" 15) || { log "$1: no dialog"; return 1; }
  sleep 0.5 # the tree fills itself after the window appears
  click "$dialog" 95 162
  sleep 0.3
  type_keys Up
  sleep 0.3
  type_keys Right
  sleep 0.5
  type_keys Down
  sleep 0.3
  shot "$1-dialog" >/dev/null
  type_keys Return
  wait_until 10 window_gone "$BROWSE_TITLE" || log "$1: the dialog stays open"
  sleep 0.3
  file=$(shot "$1-picked")
  check "$1: the caption reads $PICKED" folder_reads "$file" "$PICKED"
}
BEFORE_INSTALL=pick_share

# install_whole NAME EXE ZIP: the folder picked, installed to the completion
# prompt, answered No.
install_whole() {
  local faults
  installer_start "$1" "$2" || return 1
  pick_share "$1" || return 1
  run_to_prompt "$1" || return 1
  key "$PROMPT" n
  check "$1: exit code 0" [ "$(win_wait_exit "$1" 30)" = 0 ]
  faults=$(python3 "$INSPECT" tree "$3" "$FOLDER")
  check "$1: every file installed on the share" [ -z "$faults" ]
  [ -z "$faults" ] || log "$(head -n 20 <<<"$faults")"
  check "$1: no backup folder left" [ ! -e "$FOLDER/$BACKUP" ]
  check "$1: nothing staged" no_staged_archive
  check "$1: the shortcut points to the share" \
    [ "$(python3 "$INSPECT" lnk-target "$LNK")" = "$PICKED\\BrivonaJuniper.exe" ]
}

two_versions || { log "the two versions could not be made"; exit 1; }

install_whole install-a "$INSTALLER_A" "$ZIP_A" || exit 1
RECORD_A=$(folder_state)

part_way over "$INSTALLER_B" mark replaced || exit 1
check_closed "B over A on the share, close mark" over
check "B over A on the share, closed: every file is A's again, no backup folder" \
  same_state "$RECORD_A"

install_whole install-b "$INSTALLER_B" "$ZIP_B"
log "from the close to the process's end: $(printf '%s; ' "${TIMES[@]}")"
e2e_finish
