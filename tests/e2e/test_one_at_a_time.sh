#!/bin/bash
# One installation at a time on the machine. Two copies of the installer,
# carrying the same product of some 3,100 files (app_product.sh), are
# started together; the first installs into the default folder. While it
# extracts, the second's install click, once its notice is answered, shows a
# box that says another installation runs, and changes nothing: it touches
# no file of the drive or the staged archive, stages nothing, and its window
# stays ready. The first completes as if alone. Once it has ended, the
# second's click is accepted and installs again over it. Both end with exit
# code 0, and no tool.zip is left anywhere. Then two more installers (of the
# build's own payload): a click whose checks end in a box, and an
# installation that failed and shows its box, let another installer's click
# go on at once, while their windows stay.
# Usage: test_one_at_a_time.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
. "$(dirname "$0")/box_text.sh"
. "$(dirname "$0")/app_product.sh"
begin_installation_test one_at_a_time "$1"
FIRST_EXE="$E2E_TMP/installer-first.exe" SECOND_EXE="$E2E_TMP/installer-second.exe"
app_installer "$FIRST_EXE" && cp "$FIRST_EXE" "$SECOND_EXE" || exit 1
ANOTHER_TEXT="另一个安装程序正在安装，请等它结束后再点击安装。${CRLF}本次没有改动任何文件。"
render_log_texts ""
install_top=$(reference install-top "$ART/install.jpg" -crop 220x72+0+0 +repage)

# windows_of NAME TITLE: the visible windows titled TITLE of the program
# NAME (first, second): both show the same titles, so each window is told
# by the process that made it.
windows_of() {
  local pids id pid
  pids=$(pids_of "$1")
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$2" ] || continue
    pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | sed -n 's/^.* = \([0-9]*\)$/\1/p')
    [ -n "$pid" ] && grep -qxF "$pid" <<<"$pids" && echo "$id"
  done
}
window_of() {
  local ids
  ids=$(windows_of "$@") && [ -n "$ids" ] && head -n 1 <<<"$ids"
}
find_window_of() {
  wait_until "$3" window_of "$1" "$2" || return 1
  window_of "$1" "$2"
}
# another_box_of NAME NOTICE: a box 信息： of NAME other than its notice.
another_box_of() {
  local ids
  ids=$(windows_of "$1" "$INFO_TITLE" | grep -vxF "$2") && head -n 1 <<<"$ids"
}

# The processes and the window of each, looked for once.
declare -A PIDS WINDOW
pids_of() {
  [ -n "${PIDS[$1]:-}" ] || PIDS[$1]=$(win_pids "installer-$1.exe")
  echo "${PIDS[$1]}"
}

# use NAME: the window of NAME comes to the front, where the clicks go (the
# two windows lie one on the other, in the middle of the screen).
use() {
  INST=${WINDOW[$1]}
  xdotool windowraise "$INST" 2>/dev/null
  geometry "$INST" && INST_X=$WIN_X INST_Y=$WIN_Y
  sleep 0.3
}

# answer BOX KEY: a click on the box's text brings it to the front, as a
# person does when boxes of two programs lie one on the other, then the key.
answer() {
  xdotool windowraise "$1" 2>/dev/null
  click "$1" 10 40
  key "$1" "$2"
}

# click_for_notice NAME: a click on NAME's install button, then its notice;
# sets NOTICE.
click_for_notice() {
  use "$1"
  click_install
  NOTICE=$(find_window_of "$1" "$INFO_TITLE" 15) || { log "$1: no notice"; return 1; }
}

product_files() { find "$FOLDER" -path "$FOLDER/~bk" -prune -o -type f -print 2>/dev/null | wc -l; }
# What the second might change while the first is held still: the staged
# archive, the temporary folder and the drives' roots, and every file and
# folder of the installation folder with its identity, size and times.
disk_state() {
  stat -c '%n %i %s %Y %Z' "$E2E_TEMP_DIR/tool.zip" 2>&1
  ls -a "$E2E_TEMP_DIR" "$(drive_c)" "$D"
  find "$FOLDER" -printf '%P %i %s %T@ %C@\n' | sort
}
# touches_drive NAME OFFSET: NAME's file trace (+file), from byte OFFSET on,
# names a file or folder of drive D: or a tool.zip.
touches_drive() {
  tail -c +"$(($2 + 1))" "$E2E_TMP/$1.out" | grep -a ':trace:file:' | grep -aiqE 'D:\\\\|tool\.zip'
}
trace_size() { stat -c %s "$E2E_TMP/$1.out"; }

# --- both started; the first installs, and is held still part-way -----------------------
# Under Wine the extraction of a few thousand files takes a second or two,
# less than a person's steps with the second installer. So the first, once
# its extraction has begun, is stopped (SIGSTOP) as a slow disk would hold
# it, and goes on once the second has been refused; meanwhile its folder
# cannot change, and whatever changes is the second's doing.
installer_start first "$FIRST_EXE" || exit 1
WINDOW[first]=$INST
E2E_WINEDEBUG="$TRACE,+file" win_start second "$SECOND_EXE"
WINDOW[second]=$(find_window_of second "$INSTALLER_TITLE" 30) || { win_report second; exit 1; }
sleep 0.5
click_for_notice first && answer "$NOTICE" Return || exit 1
# Its first entry is the executable of 40 MB: looked for every 20 ms, the
# extraction is stopped within its first entries.
for ((i = 0; i < 3000; i++)); do
  [ -e "$FOLDER/BrivonaJuniper.exe" ] && break
  sleep 0.02
done
FIRST_PIDS=$(pids_of first)
# shellcheck disable=SC2086 # one or more process ids
kill -STOP $FIRST_PIDS
E2E_ON_END+=("kill -CONT $FIRST_PIDS 2>/dev/null")
sleep 0.5 # what the server still does for it
files_then=$(product_files)
log "the first is held still with $files_then of $APP_FILES files made"
check "first: held part-way through its extraction" \
  eval '[ "$files_then" -ge 1 ] && [ "$files_then" -lt "$APP_FILES" ] && ! win_exited first'
BEFORE=$(disk_state)

# --- the second's click while the first extracts -----------------------------------------
offset=$(trace_size second)
click_for_notice second && answer "$NOTICE" Return || exit 1
refusal=$(wait_until 15 another_box_of second "$NOTICE" && another_box_of second "$NOTICE")
check "second: a box 信息： follows its notice" [ -n "$refusal" ]
[ -n "$refusal" ] || { shot second-no-box >/dev/null; exit 1; }
shot second-refused >/dev/null
check "second: the box says another installation runs and nothing was changed" \
  box_says second "$ANOTHER_TEXT"
answer "$refusal" Return
check "second: the box is answered" wait_until 5 eval '! another_box_of second "$NOTICE"'
check "second: its click named no file of D: nor a tool.zip" eval '! touches_drive second "$offset"'
check "second: the installation folder, the staged archive and the folders around are as they were" \
  eval '[ "$(disk_state)" = "$BEFORE" ]'
check "second: the window stays" eval '! win_exited second'
use second
park_pointer
sleep 0.5
file=$(shot second-ready)
check "second: the log label still reads nothing" log_reads "$file" ""
check "second: the button keeps installPicture" matches "$file" 15 256 220 72 "$install_top" 0.02
# shellcheck disable=SC2086
kill -CONT $FIRST_PIDS

# --- the first completes as if alone -----------------------------------------------------
prompt=$(find_window_of first "$PROMPT_TITLE" 90)
check "first: its completion prompt comes" [ -n "$prompt" ]
[ -n "$prompt" ] || exit 1
shot first-prompt >/dev/null
answer "$prompt" n
check "first: exit code 0" [ "$(win_wait_exit first 60)" = 0 ]
check "first: every file installed, with its bytes and time" installed_whole
check "first: no backup folder left" [ ! -e "$FOLDER/~bk" ]
check "first: no tool.zip in the temporary folder or at a drive's root" no_staged_archive

# --- once the first has ended, the second's click installs ---------------------------------
offset=$(trace_size second)
click_for_notice second && answer "$NOTICE" Return || exit 1
prompt=$(find_window_of second "$PROMPT_TITLE" 90)
check "second, again: no refusal; its installation completes" [ -n "$prompt" ]
[ -n "$prompt" ] || { shot second-no-prompt >/dev/null; exit 1; }
check "second, again: its click now opens the files of D:" touches_drive second "$offset"
shot second-prompt >/dev/null
answer "$prompt" n
check "second, again: exit code 0" [ "$(win_wait_exit second 60)" = 0 ]
check "second, again: every file installed" installed_whole
check "second, again: no backup folder left" [ ! -e "$FOLDER/~bk" ]
check "second, again: no tool.zip in the temporary folder or at a drive's root" no_staged_archive

# --- a refusal and a failure let go of the lock while their windows stay -----------------
# box_after_click NAME TEXT: NAME's click, its notice answered, shows a
# box that says TEXT (box_says; the box is left open, BOX).
box_after_click() {
  click_for_notice "$1" && answer "$NOTICE" Return || return 1
  BOX=$(wait_until 30 another_box_of "$1" "$NOTICE" && another_box_of "$1" "$NOTICE")
  [ -n "$BOX" ] && box_says "$1" "$2"
}
CLASH_TEXT="安装位置已有同名的文件夹或文件，与要安装的内容冲突：…"
cp "$INSTALLER" "$E2E_TMP/installer-third.exe" && cp "$INSTALLER" "$E2E_TMP/installer-fourth.exe" || exit 1
E2E_WINEDEBUG=$TRACE win_start third "$E2E_TMP/installer-third.exe"
WINDOW[third]=$(find_window_of third "$INSTALLER_TITLE" 30) || { win_report third; exit 1; }
E2E_WINEDEBUG=$TRACE win_start fourth "$E2E_TMP/installer-fourth.exe"
WINDOW[fourth]=$(find_window_of fourth "$INSTALLER_TITLE" 30) || { win_report fourth; exit 1; }
sleep 0.5
# A folder where the executable goes: the click's checks name it.
rm "$FOLDER/BrivonaJuniper.exe" && mkdir "$FOLDER/BrivonaJuniper.exe" || exit 1
check "third: its checks name the folder in the way" box_after_click third "$CLASH_TEXT"
answer "$BOX" Escape
check "fourth, after the third's Cancel: not refused, its checks name the folder too" \
  box_after_click fourth "$CLASH_TEXT"
answer "$BOX" Escape
# The executable's name a link to nothing, which lists as a file no program
# holds but cannot be made: the extraction fails.
rmdir "$FOLDER/BrivonaJuniper.exe" && ln -s "$E2E_TMP/not-there/x.exe" "$FOLDER/BrivonaJuniper.exe" || exit 1
check "third: its extraction fails" box_after_click third "解压失败！…"
third_failure=$BOX
shot third-failed >/dev/null
check "fourth, while the third's failure box is open: not refused, its extraction fails too" \
  box_after_click fourth "解压失败！…"
answer "$BOX" Return
answer "$third_failure" Return
for name in third fourth; do
  use "$name"
  click_close_mark
  check "$name: closed, exit code 0" [ "$(win_wait_exit "$name" 20)" = 0 ]
done

e2e_finish
