#!/bin/bash
# Installations while a stand-in for a virus scanner, an indexer or a sync
# client (e2e_scanner) watches the installation folder and the temporary
# folder: it holds each file it sees come for HOLD_MS, most sharing delete
# (a delete then succeeds, but the name stays until it lets go: the file
# still lists, no file of that name can be made, its folder cannot be
# removed), every UNSHARED_EVERY-th without (a delete or a rename fails
# meanwhile). Each path of an installation keeps its guarantees, looked at
# once the scanner has let go:
# - a fresh installation of a product of some 6,000 files, closed part-way:
#   no folder, no staged archive;
# - the same installed whole, then B over A, then A over B: each the whole
#   product and nothing else, no backup folder, no staged archive, and the
#   next installation into the folder is not refused;
# - B over A closed part-way, and B over A failing part-way (its last file's
#   name a link to nothing, which cannot be made): the folder as it was,
#   and the failure box says so;
# - the build's small product, fresh, with every file held without delete
#   sharing: nothing of the backup folder nor the staged archive stays.
# First, the stand-in itself: what a file meets while it holds it.
# Usage: test_scanner.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
. "$(dirname "$0")/box_text.sh"
begin_installation_test scanner "$1"
. "$(dirname "$0")/midway.sh"
SCANNER="$BIN/e2e_scanner.exe"
SCANNER_CHECK="$BIN/e2e_scanner_check.exe"
for tool in "$SCANNER" "$SCANNER_CHECK"; do
  [ -f "$tool" ] || { log "no $tool"; exit 1; }
done
HOLD_MS=400
UNSHARED_EVERY=7
LATE_LIMIT_MS=500
SHOT_AT=100
CLOSE_AT=300
WIN_FOLDER='D:\Brivona软件\BrivonaJuniper'
WIN_TEMP="C:\\users\\$(id -un)\\Temp"

# scanner_start NAME HOLD_MS EVERY FOLDER...: the stand-in started as
# scan-NAME, once it watches.
scanner_start() {
  local name=scan-$1 stop="$E2E_TMP/scan-$1.stop"
  shift
  rm -f "$stop" "$stop.ready"
  win_start "$name" "$SCANNER" "$1" "$2" "$(windows_path "$E2E_TMP")\\${stop##*/}" "${@:3}"
  wait_until 30 eval "[ -f '$stop.ready' ] || win_exited '$name'"
  [ -f "$stop.ready" ] || { win_report "$name"; return 1; }
}
# scanner_stop NAME: the stand-in lets go of every file and ends; sets HELD
# and UNSHARED to what it held.
scanner_stop() {
  local name=scan-$1 counts
  touch "$E2E_TMP/$name.stop"
  if [ "$(win_wait_exit "$name" 30)" != 0 ]; then
    win_report "$name"
    HELD=0 UNSHARED=0 LATE=none
    return 1
  fi
  counts=$(grep -a '^held ' "$E2E_TMP/$name.out" | tr -d '\r')
  log "$name: $counts"
  read -r _ HELD _ UNSHARED _ _ _ LATE <<<"$counts"
}
scanning() { scanner_start "$1" "$HOLD_MS" "$UNSHARED_EVERY" "$WIN_FOLDER" "$WIN_TEMP"; }
# check_scanned LABEL: the scanner held files, and let each go in time for
# the installer's retries (about a second): a hold that outlasted that would
# test the scanner, not the installer.
check_scanned() {
  check "$1: the scanner held files, some without delete sharing ($HELD, $UNSHARED)" \
    eval '[ "$HELD" -gt 0 ] && [ "$UNSHARED" -gt 0 ]'
  check "$1: no hold outlasted $HOLD_MS ms by more than $LATE_LIMIT_MS ms ($LATE ms)" \
    eval '[ "$LATE" -le "$LATE_LIMIT_MS" ]'
}

# boxes NAME: the texts of the boxes the installer NAME opened, as Wine's
# +msgbox trace gives them, one a line (line ends as ⏎).
boxes() {
  python3 - "$E2E_TMP/$1.out" <<'EOF'
import re, sys
for line in open(sys.argv[1], encoding="latin-1"):
    m = re.search(r'MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"', line)
    if m:
        text = re.sub(r'\\u?([0-9a-f]{4})', lambda c: chr(int(c.group(1), 16)), m.group(1))
        print(text.replace("\\r\\n", "⏎").replace("\\n", "⏎"))
EOF
}

# answer_no NAME: No at the completion prompt; ENDED is the exit code, or
# "running" when the process has not ended (the replaced files are removed
# before it ends, which only a hang makes take minutes).
answer_no() {
  key "$PROMPT" n
  ENDED=$(win_wait_exit "$1" 300) || ENDED=running
}

# install_whole NAME EXE: the installer runs to its completion prompt,
# answered No. False, with the boxes it showed in the log and its window
# closed, when a box came instead (a refusal).
install_whole() {
  local box
  E2E_WINEDEBUG=$TRACE installer_start "$1" "$2" || return 1
  click_install
  answer_notice || { log "$1: no notice"; return 1; }
  wait_until 180 eval 'window_named "$PROMPT_TITLE" || other_info_box "$NOTICE" || win_exited "$1"'
  if PROMPT=$(window_named "$PROMPT_TITLE"); then
    shot "$1-prompt" >/dev/null
    answer_no "$1"
    return 0
  fi
  shot "$1-no-prompt" >/dev/null
  log "$1: no completion prompt; its boxes: $(boxes "$1")"
  if box=$(other_info_box "$NOTICE"); then
    key "$box" Return
    sleep 0.5
    click_close_mark
  fi
  win_wait_exit "$1" 30 >/dev/null || stop_wine
  return 1
}

# check_whole LABEL NAME ZIP: what a completed installation leaves once the
# scanner has let go: the whole product and nothing else.
check_whole() {
  local faults
  check "$1: exit code 0 ($ENDED)" [ "$ENDED" = 0 ]
  faults=$(python3 "$INSPECT" tree "$3" "$FOLDER")
  check "$1: every file installed (bytes, time, attributes)" [ -z "$faults" ]
  [ -z "$faults" ] || log "$(head -n 10 <<<"$faults")"
  check "$1: no backup folder left$(leftover)" [ ! -e "$FOLDER/$BACKUP" ]
  check "$1: nothing but the product's $TOTAL files" [ "$(find "$FOLDER" -type f | wc -l)" = "$TOTAL" ]
  check "$1: no tool.zip left" no_staged_archive
  local shown
  shown=$(boxes "$2")
  check "$1: no box but the notice and the prompt" [ "$(wc -l <<<"$shown")" = 2 ]
  [ "$(wc -l <<<"$shown")" = 2 ] || log "$2: its boxes: $(tr '\n' ';' <<<"$shown")"
}
leftover() {
  [ -e "$FOLDER/$BACKUP" ] || return 0
  printf ' (left: %s)' "$(cd "$FOLDER/$BACKUP" && find . -mindepth 1 | head -n 5 | tr '\n' ' ')"
  [ -f "$FOLDER/$BACKUP/journal" ] &&
    printf ' (its journal: %s)' "$(iconv -f GBK -t UTF-8 -c "$FOLDER/$BACKUP/journal" |
      tail -n 3 | tr '\t\n' ' ;')"
}

# next_install LABEL NAME EXE ZIP: the next installation into the folder,
# with the scanner on, is not refused and completes. A refusal is logged
# with its box, and a backup folder that caused it is taken away, so that
# the later cases begin from a whole product.
next_install() {
  scanning "$2" || exit 1
  install_whole "$2" "$3"
  local done=$?
  scanner_stop "$2"
  check "$1: not refused, it comes to the completion prompt" [ "$done" = 0 ]
  if [ "$done" != 0 ]; then
    rm -rf "${FOLDER:?}/$BACKUP"
    log "$1: the backup folder taken away; installing again"
    scanning "$2-again" || exit 1
    install_whole "$2-again" "$3" || exit 1
    scanner_stop "$2-again"
    check_whole "$1, once the backup folder was taken away" "$2-again" "$4"
    return
  fi
  check_scanned "$1"
  check_whole "$1" "$2" "$4"
}

# begin_from_a: the next case begins from A whole. A case that failed may
# have left the folder otherwise (a backup folder the next click refuses,
# files not put back); it was reported, and A is then installed afresh,
# without the scanner.
begin_from_a() {
  [ ! -e "$FOLDER/$BACKUP" ] && [ "$(find "$FOLDER" -type f | wc -l)" = "$TOTAL" ] &&
    python3 "$INSPECT" tree "$ZIP_A" "$FOLDER" >/dev/null && return 0
  log "the folder is not A whole: A is installed afresh, without the scanner"
  rm -rf "${FOLDER:?}" "$LNK"
  install_whole "restore-$1" "$INSTALLER_A" && [ "$ENDED" = 0 ] || exit 1
}
# nothing_on_d: D: is empty; what is left goes to the log.
nothing_on_d() {
  [ -z "$(ls -A "$D")" ] && return 0
  log "left on D: $(cd "$D" && find . -mindepth 1 | head -n 8 | tr '\n' ' ')"
  return 1
}

# --- the stand-in itself --------------------------------------------------------------
mkdir -p "$E2E_TMP/check"
scanner_start check "$HOLD_MS" 2 "$(windows_path "$E2E_TMP/check")" || exit 1
win_start check "$SCANNER_CHECK" "$(windows_path "$E2E_TMP/check")" "$HOLD_MS"
code=$(win_wait_exit check 60)
log "the stand-in's check:$(tr -d '\r' <"$E2E_TMP/check.out" | sed 's/^/ /' | tr '\n' ';')"
check "the stand-in holds a new file, with and then without delete sharing, for $HOLD_MS ms" \
  [ "$code" = 0 ]
scanner_stop check
check "the stand-in counted the two files, one without delete sharing" \
  [ "$HELD $UNSHARED" = "2 1" ]

# --- every file held without delete sharing: the build's small product, fresh -------------
# What was just written and closed last (the journal with its completion
# line, the staged archive) is held the moment it must go: its delete fails
# until the scanner lets go, within the installer's retries.
scanner_start unshared "$HOLD_MS" 1 "$WIN_FOLDER" "$WIN_TEMP" || exit 1
install_whole unshared "$INSTALLER" || exit 1
scanner_stop unshared
check_scanned "every file unshared"
check "every file unshared: exit code 0 ($ENDED)" [ "$ENDED" = 0 ]
faults=$(python3 "$INSPECT" tree "$PAYLOAD" "$FOLDER")
check "every file unshared: every file installed" [ -z "$faults" ]
check "every file unshared: no backup folder left$(leftover)" [ ! -e "$FOLDER/$BACKUP" ]
check "every file unshared: no tool.zip left" no_staged_archive
rm -rf "${D:?}"/* "$LNK"

two_versions || { log "the two versions could not be made"; exit 1; }
# The failure part-way: the name of B's last file is made a link to
# nothing, which lists as a file no program holds but cannot be made.
LAST=$(python3 - "$ZIP_B" <<'EOF'
import sys, zipfile
last = [i for i in zipfile.ZipFile(sys.argv[1]).infolist() if not i.is_dir()][-1]
print(last.filename if last.flag_bits & 0x800 else last.filename.encode("cp437").decode("gbk"))
EOF
)

# --- a fresh installation, closed part-way -------------------------------------------
scanning fresh-close || exit 1
part_way fresh-close "$INSTALLER_A" mark made || exit 1
scanner_stop fresh-close
check_scanned "fresh, closed"
check_closed "fresh, closed" fresh-close
check "fresh, closed: nothing on D:, not even the folders the installation made" nothing_on_d
check "fresh, closed: no shortcut" [ ! -e "$LNK" ]

# --- whole installations: fresh, B over A, A over B -------------------------------------
next_install "fresh A" fresh-a "$INSTALLER_A" "$ZIP_A"
next_install "B over A" b-over-a "$INSTALLER_B" "$ZIP_B"
next_install "A over B" a-over-b "$INSTALLER_A" "$ZIP_A"

# --- B over A, closed part-way ----------------------------------------------------------
begin_from_a over-close
RECORD_A=$(folder_state)
scanning over-close || exit 1
part_way over-close "$INSTALLER_B" mark replaced || exit 1
scanner_stop over-close
check_scanned "B over A, closed"
check_closed "B over A, closed" over-close
check "B over A, closed: every file is A's again, nothing else" same_state "$RECORD_A"

# --- B over A, failing part-way ---------------------------------------------------------
FAILED_TEXT="解压失败！…${CRLF}${CRLF}安装目录已恢复原样，本次安装没有改动任何文件。"
begin_from_a over-fail
rm "$FOLDER/$LAST" && ln -s "$E2E_TMP/not-there/x.dat" "$FOLDER/$LAST" || exit 1
RECORD=$(folder_state)
scanning over-fail || exit 1
E2E_WINEDEBUG=$TRACE installer_start over-fail "$INSTALLER_B" || exit 1
click_install
answer_notice || exit 1
failure=$(find_other_info_box "$NOTICE" 180)
shot over-fail-box >/dev/null
check "B over A, failing: a box 信息： after the failure" [ -n "$failure" ]
check "B over A, failing: the box says the folder is as it was" box_says over-fail "$FAILED_TEXT"
[ -z "$failure" ] || key "$failure" Return
sleep 0.5
click_close_mark
check "B over A, failing: the window then closes, exit code 0" \
  [ "$(win_wait_exit over-fail 30)" = 0 ]
scanner_stop over-fail
check_scanned "B over A, failing"
check "B over A, failing: every file is A's again, nothing else" same_state "$RECORD"
check "B over A, failing: no tool.zip left" no_staged_archive
e2e_finish
