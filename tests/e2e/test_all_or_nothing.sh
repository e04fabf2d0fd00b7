#!/bin/bash
# An installation completes or leaves the installation folder as it was. A
# product of some 6,000 files, in two versions A and B of the same names,
# is installed by copies of the installer that carry it; each installation
# is ended by a person (or another program) part-way through its
# extraction:
# - a fresh installation of A, closed with the close mark: no folder is
#   left, not even the levels it made, nor a staged archive or a shortcut;
# - B over a complete installation of A, closed with the close mark, with
#   Alt+F4 and with a close request from another program (WM_CLOSE): A is
#   there again, every file with its bytes, size, time and attributes, and
#   nothing else (no backup folder, no staged archive);
# - B killed part-way leaves its backups and journal; the next B, closed
#   part-way, puts A back first; the next one completes with B, leaving no
#   backups.
# Each close ends the process with exit code 0, without a box, and not
# hung; the times from the close to the end go to the log.
# Usage: test_all_or_nothing.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
begin_installation_test all_or_nothing "$1"
. "$(dirname "$0")/midway.sh"
# Part-way: the screenshot is taken and the close prepared once this many
# files of the product are there (fresh) or replaced; the close comes at
# the second number.
SHOT_AT=100
CLOSE_AT=300
two_versions || { log "the two versions could not be made"; exit 1; }

# answer_no NAME: answers No at the completion prompt and sets ENDED to the
# exit code, or to "running" when the process has not ended. The files the
# installation replaced are removed before the process ends, which takes
# seconds under a loaded Wine; only a hang reaches the bound, and the time
# goes to the log.
answer_no() {
  local answered
  answered=$(now_ms)
  key "$PROMPT" n
  ENDED=$(win_wait_exit "$1" 300) || ENDED=running
  log "$1: the process ended $(($(now_ms) - answered)) ms after the answer No"
}

# --- a fresh installation of A, closed part-way ----------------------------------------
part_way fresh "$INSTALLER_A" mark made || exit 1
check_closed "fresh, close mark" fresh
check "fresh: no installation folder, nor the folder above it that the installation made" \
  [ -z "$(ls -A "$D")" ]
check "fresh: no shortcut" [ ! -e "$LNK" ]

# --- A installed whole ------------------------------------------------------------------
installer_start install-a "$INSTALLER_A" || exit 1
run_to_prompt install-a || exit 1
answer_no install-a
check "A: the installation ends with exit code 0 ($ENDED)" [ "$ENDED" = 0 ]
faults=$(python3 "$INSPECT" tree "$ZIP_A" "$FOLDER")
check "A: every file installed" [ -z "$faults" ]
[ -z "$faults" ] || log "$(head -n 20 <<<"$faults")"
# Two files with attributes the installation did not give them, which a
# restore must give back: a library read-only (under Wine: no write
# permission) and a text hidden.
chmod a-w "$FOLDER/程序库/组件3.dll"
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.DOSATTRIB", b"0x2")' \
  "$FOLDER/资源/分类0/子目录00/文件0000.txt"
RECORD_A=$(folder_state)
check "A: the record holds every file, the two attributes and the shortcut" eval \
  '[ "$(grep -c " [0-9a-f]\{32\}$" <<<"$RECORD_A")" = $((TOTAL + 1)) ] &&
   grep -q "^程序库/组件3.dll 0o100444 " <<<"$RECORD_A" &&
   grep -q "^资源/分类0/子目录00/文件0000.txt .* 0x2 " <<<"$RECORD_A"'

# --- B over A, ended part-way in each way a person or another program closes it --------
for how in mark alt-f4 wm-close; do
  name="over-$how"
  part_way "$name" "$INSTALLER_B" "$how" replaced || exit 1
  [ "$how" = wm-close ] &&
    check "$name: the request reached the window" [ "$(win_wait_exit "$name-request" 20)" = 0 ]
  check_closed "B over A, $how" "$name"
  check "B over A, $how: every file is A's again (bytes, sizes, times, attributes), no backup folder" \
    same_state "$RECORD_A"
done

# --- B killed part-way, then B closed, then B completed ------------------------------
part_way killed "$INSTALLER_B" kill replaced || exit 1
check "killed: its backup folder and journal are left" [ -f "$FOLDER/$BACKUP/journal" ]
KILLED_JOURNAL=$(journal_id)
# Files whose bytes and time are B's: the killed installation had replaced
# some, which the next one must put back.
b_files=$((TOTAL - $(python3 "$INSPECT" tree "$ZIP_B" "$FOLDER" | cut -d: -f1 | sort -u | wc -l)))
check "killed: $b_files of $TOTAL files are B's (some, not all)" \
  eval '[ "$b_files" -gt 0 ] && [ "$b_files" -lt "$TOTAL" ]'

part_way after-kill "$INSTALLER_B" mark replaced "$KILLED_JOURNAL" || exit 1
check_closed "B after the killed one, close mark" after-kill
check "B after the killed one, closed: every file is A's again, no backup folder" \
  same_state "$RECORD_A"

installer_start complete "$INSTALLER_B" || exit 1
run_to_prompt complete || exit 1
answer_no complete
check "B completed: exit code 0 ($ENDED)" [ "$ENDED" = 0 ]
faults=$(python3 "$INSPECT" tree "$ZIP_B" "$FOLDER")
check "B completed: every file is B's (bytes, time, normal attributes)" [ -z "$faults" ]
[ -z "$faults" ] || log "$(head -n 20 <<<"$faults")"
check "B completed: no backup folder left" [ ! -e "$FOLDER/$BACKUP" ]
check "B completed: no tool.zip left" no_staged_archive

log "from the close to the process's end (load average $(cut -d' ' -f1-3 /proc/loadavg)):" \
  "$(printf '%s; ' "${TIMES[@]}")"
e2e_finish
