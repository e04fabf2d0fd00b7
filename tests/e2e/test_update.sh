#!/bin/bash
# An update writes only what changed. A product of some 6,000 files in
# three versions: A; B, which is A with every file's time newer and three
# files changed (a library of the same size with other bytes, a text made
# longer, a data file made shorter); and H, A with every time newer and
# half of its files (the 3,000 data files) changed. A file an update keeps
# is the same file (its inode), never written, moved or removed (writes.py
# watches the folder), and gets its entry's time and normal attributes; the
# folder ends as a fresh installation leaves it.
# - A over A: every file kept; a read-only, a hidden and an older file get
#   their entry's attributes and time back; the bar is full at the prompt;
#   the folder is as A's fresh installation left it.
# - H over A, closed part-way once it has written a few hundred of its
#   changed files (after it gave every kept file H's times): every file as
#   before, the same inode, bytes, time and attributes, the unusual ones
#   too.
# - B over A: the three changed files are written anew, and so are two that
#   only look the same (a file with a second name outside the folder, the
#   executable's name in other letter case), the outside name untouched;
#   every other file is kept, with B's time.
# - B over B while another program holds one of its files: completes,
#   every file kept; A over B then names the held file in a box, and Cancel
#   changes nothing.
# Usage: test_update.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
. "$(dirname "$0")/box_text.sh"
begin_installation_test update "$1"
. "$(dirname "$0")/midway.sh"
WRITES="$E2E_ROOT/tests/e2e/writes.py"
PROBE_EXE=${E2E_KEEPER_EXE:-$BIN/e2e_probe.exe}
# Part-way: the screenshot is taken and the close prepared once H has
# written this many files; the close comes at the second number. (Kept
# files are no measure: they are all given their times at once, before the
# first file is written, and the extraction then passes them at once.)
SHOT_AT=100
CLOSE_AT=300
TIME_A=1600000000
TIME_B=1700000002
TIME_H=1650000000
# B's changes.
SAME_SIZE="程序库/组件1.dll"
LONGER="资源/分类0/子目录00/文件0000.txt"
SHORTER="资源/分类9/子目录19/文件5999.dat"
# Files among the first entries, given what a person or another program may
# give an installed file: read-only (under Wine: no write permission),
# hidden, an older time.
READ_ONLY="程序库/组件2.dll"
HIDDEN="程序库/组件3.dll"
OLDER="程序库/组件4.dll"
# Files B keeps the bytes of, made what an update must not keep. (No
# symbolic link among them: Wine opens what a link names even when asked for
# the link itself, so under Wine a link is read, kept or moved as its target.)
HARD_LINKED="资源/分类2/子目录00/文件0002.txt"
OTHER_CASE="brivonajuniper.exe"
# The file another program holds in the last case.
HELD="程序库/组件5.dll"

# changed VERSION TIME: A's folder copied as VERSION's, with VERSION's
# changes, every file written at TIME.
changed() {
  cp -a "$E2E_TMP/product-A" "$E2E_TMP/product-$1" || return 1
  python3 - "$E2E_TMP/product-$1" "$1" "$2" "$SAME_SIZE" "$LONGER" "$SHORTER" <<'EOF'
import os, random, sys
folder, version, when = sys.argv[1], sys.argv[2], int(sys.argv[3])
same_size, longer, shorter = (os.path.join(folder, name) for name in sys.argv[4:])
rng = random.Random(version)
if version == "B":
    with open(same_size, "r+b") as f:
        f.seek(1000)
        data = f.read(16)
        f.seek(1000)
        f.write(bytes(b ^ 0xFF for b in data))
    with open(longer, "ab") as f:
        f.write(b"juniper larch\r\n")
    os.truncate(shorter, os.path.getsize(shorter) - 100)
for top, _, files in os.walk(folder):
    for name in files:
        path = os.path.join(top, name)
        if version == "H" and name.endswith(".dat"):
            size = os.path.getsize(path)
            with open(path, "wb") as f:
                f.write(rng.randbytes(size))
        os.utime(path, (when, when))
EOF
}

# versions: A, B and H, their archives (ZIP_A, ...) and installers
# (INSTALLER_A, ...); TOTAL is the number of files of each.
versions() {
  local started version
  started=$(now_ms)
  product A "$TIME_A" && changed B "$TIME_B" && changed H "$TIME_H" || return 1
  for version in A B H; do
    installer_of "$version" || return 1
    printf -v "ZIP_$version" %s "$E2E_TMP/product-$version.zip"
    printf -v "INSTALLER_$version" %s "$E2E_TMP/installer-$version.exe"
  done
  TOTAL=$(find "$E2E_TMP/product-A" -type f | wc -l)
  log "three versions of $TOTAL files and their installers made in $(($(now_ms) - started)) ms"
}

# inodes: "inode path" of each file or link of the installation folder, the
# backup folder's aside.
inodes() {
  (cd "$FOLDER" && find . -path "./$BACKUP" -prune -o ! -type d -printf '%i %P\n' | LC_ALL=C sort)
}
# new_files RECORD: the paths whose file is not the one the record (inodes)
# had there, sorted.
new_files() {
  LC_ALL=C comm -13 <(echo "$1") <(inodes) | cut -d' ' -f2- | LC_ALL=C sort
}
# The product's files and folders as folder_state records them, without the
# desktop shortcut, which each installation makes anew.
product_state() { folder_state | grep -v '^shortcut \|^no shortcut$'; }

# watch NAME / written NAME: writes.py watches the installation folder
# during the run NAME; written stops it and prints the files that were
# there before and were written, moved or removed since, sorted (a
# watcher that never reports prints "unknown").
WATCHERS=()
E2E_ON_END+=('[ ${#WATCHERS[@]} = 0 ] || kill "${WATCHERS[@]}" 2>/dev/null')
watch() {
  rm -f "$E2E_TMP/$1.watching" "$E2E_TMP/$1.writes"
  python3 "$WRITES" "$FOLDER" "$E2E_TMP/$1.watching" "$E2E_TMP/$1.writes" &
  WATCHERS+=($!)
  echo $! >"$E2E_TMP/$1.watcher"
  wait_until 20 test -f "$E2E_TMP/$1.watching" || log "$1: the folder is not watched"
}
written() {
  kill -TERM "$(cat "$E2E_TMP/$1.watcher")"
  wait_until 20 test -f "$E2E_TMP/$1.writes" || { echo unknown; return; }
  cut -d' ' -f2- "$E2E_TMP/$1.writes" | LC_ALL=C sort -u
}
# same_list WHAT ACTUAL EXPECTED: the two lists are the same; else how
# they differ goes to the log (the first lines of it).
same_list() {
  [ "$2" = "$3" ] && return 0
  log "$1: $(grep -c . <<<"$2") where $(grep -c . <<<"$3") were expected (- expected, + now):"
  diff <(echo "$3") <(echo "$2") | grep '^[<>]' | head -n 10 | sed 's/^</-/; s/^>/+/' >&2
  return 1
}
sorted() { printf '%s\n' "$@" | LC_ALL=C sort; }

# as_payload ZIP: the folder holds ZIP's entries, each with its bytes, time
# and normal attributes, and nothing else; the faults go to the log.
as_payload() {
  local faults
  faults=$(python3 "$INSPECT" tree "$1" "$FOLDER"; python3 "$INSPECT" only "$1" "$FOLDER")
  [ -z "$faults" ] && return 0
  log "$(head -n 20 <<<"$faults")"
  return 1
}

# install NAME EXE: the installer through its window to the prompt, which
# is answered No; then what every completed installation leaves.
install() {
  local name=$1
  installer_start "$name" "$2" || return 1
  run_to_prompt "$name" || return 1
  # Kept entries count as done: the bar is full.
  check "$name: the bar is full at the prompt" \
    near "$(pixel "$PROMPT_SHOT" $(at 24 331))" "$(pixel "$PROMPT_SHOT" $(at 224 331))" 4
  key "$PROMPT" n
  check "$name: exit code 0" [ "$(win_wait_exit "$name" 120)" = 0 ]
  check "$name: no backup folder left" [ ! -e "$FOLDER/$BACKUP" ]
  check "$name: no tool.zip left" no_staged_archive
}

plain_file() { [ -f "$1" ] && [ ! -L "$1" ] && [ "$(stat -c %h "$1")" = 1 ]; }

unusual_attributes() {
  chmod a-w "$FOLDER/$READ_ONLY"
  python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.DOSATTRIB", b"0x2")' "$FOLDER/$HIDDEN"
  touch -d @1500000000 "$FOLDER/$OLDER"
}

versions || { log "the versions could not be made"; exit 1; }

# --- A fresh, then A again: every file kept --------------------------------------------
install fresh "$INSTALLER_A" || exit 1
check "fresh: A's files and nothing else" as_payload "$ZIP_A"
FRESH_A=$(product_state)

unusual_attributes
before=$(inodes)
watch again
install again "$INSTALLER_A" || exit 1
check "again: no file written, moved or removed" same_list written "$(written again)" ""
check "again: every file kept (the same inode)" same_list "new files" "$(new_files "$before")" ""
check "again: A's files and nothing else, the unusual ones with their entries' attributes and time" \
  as_payload "$ZIP_A"
check "again: the folder as A's fresh installation left it" \
  eval '[ "$(product_state)" = "$FRESH_A" ]'

# --- H over A, closed part-way --------------------------------------------------------
# replaced_seen N: H has written N files; its journal as it was then is kept
# aside, to tell what H had changed before the close.
replaced_seen() { replaced "$1" && cp "$FOLDER/$BACKUP/journal" "$E2E_TMP/closed.journal"; }
unusual_attributes
record=$(folder_state)
before=$(inodes)
part_way closed "$INSTALLER_H" mark replaced_seen || exit 1
kept=$(find "$E2E_TMP/product-H" -type f ! -name '*.dat' | wc -l)
check "closed: H had given each of the $kept files it keeps its times before the close" \
  [ "$(grep -c $'^T\t' "$E2E_TMP/closed.journal")" = "$kept" ]
check_closed "H over A, closed" closed
check "closed: every file as before (bytes, sizes, times, attributes), no backup folder" \
  same_state "$record"
check "closed: every file the same one as before (inode)" \
  same_list "new files" "$(new_files "$before")" ""

# --- B over A -------------------------------------------------------------------------
ln "$FOLDER/$HARD_LINKED" "$E2E_TMP/second-name"
mv "$FOLDER/BrivonaJuniper.exe" "$FOLDER/$OTHER_CASE"
outside() { stat -c '%i %s %Y' "$E2E_TMP/second-name" && md5sum <"$E2E_TMP/second-name"; }
outside_before=$(outside)
before=$(inodes)
watch update
install update "$INSTALLER_B" || exit 1
check "update: only the changed files and those that only look the same were written" \
  same_list written "$(written update)" \
  "$(sorted "$SAME_SIZE" "$LONGER" "$SHORTER" "$HARD_LINKED" "$OTHER_CASE")"
check "update: those are new files, every other one kept (the same inode)" \
  same_list "new files" "$(new_files "$before")" \
  "$(sorted "$SAME_SIZE" "$LONGER" "$SHORTER" "$HARD_LINKED" BrivonaJuniper.exe)"
check "update: B's files and nothing else, every one with B's time, the executable's name as B spells it" \
  as_payload "$ZIP_B"
check "update: the file of two names has one now" plain_file "$FOLDER/$HARD_LINKED"
check "update: its other name is untouched (the same file, bytes and time)" \
  eval '[ "$(outside)" = "$outside_before" ]'

# --- a file held by another program ---------------------------------------------------
# The probe holds the library open while it shares reading and writing, as
# a running product holds its files.
rm -f "$FOLDER/$HELD.held"
win_start holder "$PROBE_EXE" --holder "$(windows_path "$FOLDER/$HELD")"
check "held: the other program holds $HELD" wait_until 30 test -f "$FOLDER/$HELD.held"
rm -f "$FOLDER/$HELD.held"
record=$(folder_state)
before=$(inodes)
watch repair
installer_start repair "$INSTALLER_B" || exit 1
click_install
answer_notice || { log "repair: no notice"; exit 1; }
wait_until 60 eval 'window_named "$PROMPT_TITLE" || other_info_box "$NOTICE"'
shot repair-end >/dev/null
box=$(other_info_box "$NOTICE")
check "repair: B over B completes while the file is held, without a box" \
  eval '[ -z "$box" ] && window_named "$PROMPT_TITLE" >/dev/null'
if [ -n "$box" ]; then
  key "$box" Escape
  wait_until 5 window_gone "$INFO_TITLE"
  click_close_mark
else
  key "$(window_named "$PROMPT_TITLE")" n
fi
check "repair: exit code 0" [ "$(win_wait_exit repair 120)" = 0 ]
check "repair: no file written, moved or removed" same_list written "$(written repair)" ""
check "repair: every file kept (the same inode)" same_list "new files" "$(new_files "$before")" ""
check "repair: B's files and nothing else" as_payload "$ZIP_B"
check "repair: no backup folder left" [ ! -e "$FOLDER/$BACKUP" ]
check "repair: no tool.zip left" no_staged_archive
check "repair: the other program still holds the file" eval '! win_exited holder'

record=$(folder_state)
E2E_WINEDEBUG=$TRACE installer_start downgrade "$INSTALLER_A" || exit 1
click_install
answer_notice || { log "downgrade: no notice"; exit 1; }
box=$(find_other_info_box "$NOTICE" 30)
check "downgrade: A over B names the held file in a box" [ -n "$box" ]
shot downgrade-box >/dev/null
check "downgrade: the box names $HELD and asks to close the program that holds it" \
  box_says downgrade "以下文件正被其他程序使用，无法替换：$CRLF…组件5.dll$CRLF$CRLF…"
[ -n "$box" ] && key "$box" Escape
check "downgrade: Cancel closes the box" wait_until 5 window_gone "$INFO_TITLE"
check "downgrade: after Cancel every file as before, no backup folder" same_state "$record"
check "downgrade: after Cancel no tool.zip anywhere" no_staged_archive
click_close_mark
check "downgrade: the installer ends with exit code 0" [ "$(win_wait_exit downgrade 20)" = 0 ]
kill $(win_pids 'e2e_probe.exe --holder') 2>/dev/null
check "held: the other program is gone" wait_until 20 win_exited holder

e2e_finish
