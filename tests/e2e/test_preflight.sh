#!/bin/bash
# What the install click checks before anything is written, and what an
# extraction failure says: a folder picked so deep that the product's longest
# target reaches its limit is refused (nothing written, the window ready),
# one byte less installs; a repair of the same version over the running
# product completes, every file kept; a reinstallation over the running
# product that would replace a file names the files it holds and, after
# Cancel, changes nothing, after the product was closed and Retry, installs; so does a file another program holds while
# it shares writing; a folder where a file goes is named and nothing is
# written until it is moved away; an installer whose payload is damaged or
# cut short says so and writes nothing; a read-only folder is refused; a
# drive smaller than the product asks whether to install anyway (No writes
# nothing, Yes ends in the disk-full message). Every box that shows a path
# breaks it at backslashes and stays narrow.
# Usage: test_preflight.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
. "$(dirname "$0")/box_text.sh"
begin_installation_test preflight "$1"
FAILED_LOG="2.开始解压..失败"
render_log_texts "$FAILED_LOG" "${LOG_TEXTS[2]}"
install_bottom=$(reference install-bottom "$ART/install.jpg" -crop 205x8+7+72 +repage)

# box_after_click TIMEOUT: a click on the install button, the notice
# answered, then the box 信息： that follows it within TIMEOUT seconds;
# prints its id (nothing when the notice or the box did not come).
box_after_click() {
  click_install
  answer_notice || { log "no notice"; return 1; }
  find_other_info_box "$NOTICE" "$1"
}

# The modification times of the folders a staging or an extraction would
# write in: a file made and deleted again still changes its folder's.
folder_times() { stat -c '%n %y' "$E2E_TEMP_DIR" "$(drive_c)" "$D" "$@"; }
cp936_length() { printf %s "$1" | iconv -f UTF-8 -t GBK | wc -c; }
# wrapped PATH: the path as a box shows it: lines of at most 60 bytes of code
# page 936 (a two-byte character is as wide as two letters), each broken
# after its last backslash that fits, or within a longer name after its last
# whole character that fits; CR LF between lines.
wrapped() {
  python3 - "$1" <<'EOF'
import sys
lines, line, after_backslash = [], [], None
for c in sys.argv[1]:
    if len("".join(line + [c]).encode("gbk")) > 60:
        cut = after_backslash if after_backslash else len(line)
        lines.append("".join(line[:cut]))
        line, after_backslash = line[cut:], None
    line.append(c)
    if c == "\\":
        after_backslash = len(line)
lines.append("".join(line))
sys.stdout.write("\r\n".join(lines))
EOF
}
# narrow NAME ID: the box ID is at most half the screen wide (a path on one
# line made it wider than the screen); its width goes to the log.
narrow() {
  geometry "$2" || return 1
  log "$1: the box is $WIN_W pixels wide"
  [ "$WIN_W" -le $((${E2E_SCREEN%%x*} / 2)) ]
}
# padded TEXT BYTES: TEXT, then x up to BYTES bytes in code page 936.
padded() { printf '%s%s' "$1" "$(printf "%$(($2 - $(cp936_length "$1")))s" | tr ' ' x)"; }
windows_path() { sed 's|^'"$D"'|D:|; s|/|\\|g' <<<"$1"; }

# choose LABEL DOWNS...: the folder picked in the folder dialog (browse_pick),
# and a screenshot of the window with it.
choose() {
  local label=$1 dialog
  shift
  click "$INST" 60 380
  dialog=$(find_window "$BROWSE_TITLE" 15) || { log "no folder dialog"; return 1; }
  browse_pick "$dialog" "$@"
  wait_until 10 window_gone "$BROWSE_TITLE" || log "the folder dialog stays open"
  sleep 0.3
  shot "$label" >/dev/null
}

# The window's own pixels, the pointer parked off it (a hovered button shows
# another picture).
window_shot() {
  local file
  park_pointer
  sleep 0.5
  file=$(shot "$1")
  convert "$file" -crop "${INST_W}x${INST_H}+${INST_X}+${INST_Y}" +repage "$E2E_TMP/$1.window.png"
  echo "$E2E_TMP/$1.window.png"
}
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" = 0 ]; }

# --- a folder too deep, then one byte less ------------------------------------
# The largest caption (the picked folder and \BrivonaJuniper) whose every
# target stays below its limit: files below 260 bytes, folders, with their
# trailing backslash, below 248, the folder itself included; and the limit
# that one byte more reaches.
read -r fitting limit < <(python3 - "$PAYLOAD" <<'EOF'
import sys, zipfile
fits, limit = 248 - 2, 248
# The entries, and the folder that keeps what an installation replaces,
# with its journal, which every installation makes.
names = [(info.filename.encode("gbk" if info.flag_bits & 0x800 else "cp437"), info.is_dir())
         for info in zipfile.ZipFile(sys.argv[1]).infolist()]
for name, is_dir in names + [(b"~bk/", True), (b"~bk/journal", False)]:
    entry_limit = 248 if is_dir else 260
    if entry_limit - 2 - len(name) < fits:
        fits, limit = entry_limit - 2 - len(name), entry_limit
print(fits, limit)
EOF
)
# Chinese names, so that bytes and characters differ; the last level holds
# the folder one byte too deep (picked first, sorted first) and its sibling.
level1=$(padded "深层目录" 90)
level2=$(padded "第二层" 80)
leaf_bytes=$((fitting + 1 - ${#PRODUCT_TITLE} - 1 - 3 - 90 - 1 - 80 - 1))
deep="$D/$level1/$level2/$(padded "1太深" "$leaf_bytes")"
fits="$D/$level1/$level2/$(padded "2刚好" $((leaf_bytes - 1)))"
mkdir -p "$deep" "$fits"
DEEP_CAPTION="$(windows_path "$deep")\\$PRODUCT_TITLE"
FIT_CAPTION="$(windows_path "$fits")\\$PRODUCT_TITLE"
log "captions of $(cp936_length "$DEEP_CAPTION") and $(cp936_length "$FIT_CAPTION") bytes;" \
  "$fitting is the longest that fits, one more makes a target of $limit bytes"

E2E_WINEDEBUG=$TRACE installer_start deep || exit 1
choose picked-deep 2 1 1 1
before=$(window_shot before-deep)
times=$(folder_times "$deep")
box=$(box_after_click 15)
check "deep: a box 信息： refuses the folder (a target of $limit bytes)" [ -n "$box" ]
shot deep-box >/dev/null
check "deep: it names the folder, broken at backslashes, and asks for a shorter one" \
  box_says deep "安装目录的路径太长：$CRLF$(wrapped "$DEEP_CAPTION")$CRLF…请选择一个较短的安装目录。"
check "deep: the box fits the screen" narrow deep "$box"
key "$box" Return
check "deep: OK closes it" wait_until 5 window_gone "$INFO_TITLE"
after=$(window_shot after-deep)
check "deep: no installation folder" [ -z "$(ls -A "$deep")" ]
check "deep: no tool.zip in the temporary folder or at a drive's root" no_staged_archive
check "deep: nothing was written and deleted again there either" [ "$(folder_times "$deep")" = "$times" ]
check "deep: no shortcut" [ ! -e "$LNK" ]
check "deep: the window is as before the click (log empty, no progress bar)" \
  same_pixels "$before" "$after"

choose picked-fitting 2 1 1 2
run_to_prompt fitting || exit 1
check "fitting: the installation completes, without a box about the disk" \
  log_reads "$PROMPT_SHOT" "${LOG_TEXTS[2]}"
key "$PROMPT" n
check "fitting: exit code 0" [ "$(win_wait_exit deep 20)" = 0 ]
faults=$(python3 "$INSPECT" tree "$PAYLOAD" "$fits/$PRODUCT_TITLE")
check "fitting: every entry installed (a target of $((limit - 1)) bytes)" [ -z "$faults" ]
[ -z "$faults" ] || log "$faults"
check "fitting: no tool.zip left" no_staged_archive

# --- over the running product ---------------------------------------------------
# The product, started from the completion prompt, keeps running with its
# executable and libraries mapped; a second installation into its folder
# could not replace them.
rm -f "$LNK"
installer_start first || exit 1
run_to_prompt first || exit 1
key "$PROMPT" Return
check "held: the first installation ends with exit code 0" [ "$(win_wait_exit first 20)" = 0 ]
product=$(find_window "$PRODUCT_TITLE" 20)
check "held: the product runs" [ -n "$product" ]
# Every installed file's bytes and times, and the folder's listing.
# retry_installs NAME FOLDER WHAT: Retry was pressed in a box of the
# installer NAME; it comes to its prompt (the check WHAT; a screenshot
# shows it), which is answered No, ends with code 0, and every entry of
# the payload is in FOLDER.
retry_installs() {
  local name=$1 folder=$2 what=$3 prompt faults
  prompt=$(find_window "$PROMPT_TITLE" 60)
  check "$name: $what" [ -n "$prompt" ]
  shot "$name-retried" >/dev/null
  [ -n "$prompt" ] && key "$prompt" n
  check "$name: exit code 0" [ "$(win_wait_exit "$name" 20)" = 0 ]
  faults=$(python3 "$INSPECT" tree "$PAYLOAD" "$folder")
  check "$name: every entry installed" [ -z "$faults" ]
  if [ -n "$faults" ]; then log "$faults"; fi
}

installed_state() {
  (cd "$FOLDER" && find . -printf '%P %y %s %T@ %C@\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# A repair of the same version while the product runs: no file's content
# changes, so the files the product holds are no reason to refuse. Each is
# kept, the same file, which the product goes on running.
ids_before=$(cd "$FOLDER" && find . -type f -printf '%P %i\n' | sort)
installer_start repair || exit 1
run_to_prompt repair || exit 1
key "$PROMPT" n
check "repair: over the running product the same version completes, exit code 0" \
  [ "$(win_wait_exit repair 20)" = 0 ]
faults=$(python3 "$INSPECT" tree "$PAYLOAD" "$FOLDER")
check "repair: every entry as the payload has it" [ -z "$faults" ]
[ -z "$faults" ] || log "$faults"
check "repair: every file kept, none written again (the same inodes)" \
  [ "$(cd "$FOLDER" && find . -type f -printf '%P %i\n' | sort)" = "$ids_before" ]
check "repair: the product still runs" [ -n "$(win_pids BrivonaJuniper.exe)" ]
check "repair: no backup folder left" [ ! -e "$FOLDER/~bk" ]
check "repair: no tool.zip left" no_staged_archive

# One file of the product now differs from the payload: the installation
# would replace it, and a mixture of two versions is what the check of the
# held files prevents. They are named as before.
printf 'changed' >>"$FOLDER/使用说明.txt"
state=$(installed_state)
HELD_TEXT="以下文件正被其他程序使用，无法替换：$CRLF…BrivonaJuniper.exe…$CRLF$CRLF"\
"请关闭使用这些文件的程序（例如正在运行的本软件），再点击“重试”。$CRLF"\
"点击“取消”则不安装，不会改动任何文件。"
E2E_WINEDEBUG=$TRACE installer_start held || exit 1
box=$(box_after_click 30)
check "held: a box 信息： names the files the product holds" [ -n "$box" ]
shot held-box >/dev/null
check "held: it names the product's executable and asks to close it" box_says held "$HELD_TEXT"
check "held: the box fits the screen" narrow held "$box"
key "$box" Escape
check "held: Cancel closes it" wait_until 5 window_gone "$INFO_TITLE"
park_pointer
sleep 0.5
file=$(shot held-cancelled)
check "held: after Cancel no installed file changed (bytes, times, names)" \
  [ "$(installed_state)" = "$state" ]
check "held: after Cancel no tool.zip anywhere" no_staged_archive
# (The product's window lies over a part of the installer's: only the parts
# it leaves free are compared.)
check "held: after Cancel the log shows nothing" [ "$(off_page "$file" "${LOG_LABEL[@]}")" = 0 ]
check "held: after Cancel no progress bar" matches "$file" "${PROGRESS_BAR[@]}" "$install_bottom" 0.02
check "held: after Cancel the product still runs" [ -n "$(win_pids BrivonaJuniper.exe)" ]

box=$(box_after_click 30)
check "held: the next click asks again" [ -n "$box" ]
# A click on a part of the product's window that the box leaves free, then
# Alt+F4, as a person closes it.
geometry "$box" && box_at=($WIN_X $WIN_Y $WIN_W $WIN_H)
geometry "$product"
spot=$(python3 -c '
import sys
bx, by, bw, bh, px, py, pw, ph = map(int, sys.argv[1:])
for y in range(py + 30, py + ph, 10):
    for x in range(px + 10, px + pw, 10):
        if not (bx <= x < bx + bw and by <= y < by + bh):
            print(x - px, y - py); sys.exit(0)
sys.exit(1)' "${box_at[@]}" "$WIN_X" "$WIN_Y" "$WIN_W" "$WIN_H") || log "the box covers the product"
click "$product" $spot
sleep 0.2
type_keys alt+F4
check "held: the product is closed" wait_until 20 eval '[ -z "$(win_pids BrivonaJuniper.exe)" ]'
key "$box" Return
retry_installs held "$FOLDER" "after Retry the installation completes"
check "held: no tool.zip left" no_staged_archive

# --- a program that shares writing ------------------------------------------
# A settings file, changed since its installation, held by a program that
# lets others read and write it while it has it open: the writer opens its
# targets sharing nothing, so it could not replace the file, and the click
# names it as it names the running product's. Nothing is written; once the
# program lets go, Retry installs.
PROBE_EXE=${E2E_KEEPER_EXE:-$BIN/e2e_probe.exe}
shared="$FOLDER/Juniper.ini"
printf '; changed\r\n' >>"$shared"
rm -f "$shared.held"
win_start holder "$PROBE_EXE" --holder "$(windows_path "$shared")"
check "shared: the other program holds the file" wait_until 30 eval '[ -f "$shared.held" ]'
rm -f "$shared.held"
state=$(installed_state)
E2E_WINEDEBUG=$TRACE installer_start shared || exit 1
box=$(box_after_click 30)
check "shared: a box 信息： names the file the other program holds" box_says shared \
  "以下文件正被其他程序使用，无法替换：$CRLF$(wrapped "$(windows_path "$shared")")$CRLF$CRLF…"
shot shared-box >/dev/null
key "$box" Escape
check "shared: Cancel closes it" wait_until 5 window_gone "$INFO_TITLE"
check "shared: after Cancel no installed file changed (bytes, times, names)" \
  [ "$(installed_state)" = "$state" ]
check "shared: after Cancel no tool.zip anywhere" no_staged_archive
box=$(box_after_click 30)
check "shared: the next click asks again" [ -n "$box" ]
kill $(win_pids 'e2e_probe.exe --holder') 2>/dev/null
check "shared: the other program is gone" wait_until 20 win_exited holder
key "$box" Return
retry_installs shared "$FOLDER" "after Retry the installation completes"

# --- a folder where a file goes -----------------------------------------------
# A folder where the product's executable goes would stop the extraction
# there: the click names it (broken at backslashes, like every path in a
# box) and writes nothing; once it is moved away, Retry installs.
rm -rf "${D:?}"/*
long_folder="$D/$(padded "很长的目录" 40)/$(padded "第二层" 40)"
in_the_way="$long_folder/$PRODUCT_TITLE/$PRODUCT_TITLE.exe"
mkdir -p "$in_the_way"
E2E_WINEDEBUG=$TRACE installer_start clash || exit 1
choose picked-long 2 1 1
before=$(cd "$long_folder" && find . -printf '%P %y %T@\n' | sort)
box=$(box_after_click 30)
check "clash: a box 信息： names the folder where the executable goes" box_says clash \
  "安装位置已有同名的文件夹或文件，与要安装的内容冲突：$CRLF$(wrapped "$(windows_path "$in_the_way")")$CRLF$CRLF…"
shot clash-box >/dev/null
check "clash: the box fits the screen" narrow clash "$box"
key "$box" Escape
check "clash: Cancel closes it" wait_until 5 window_gone "$INFO_TITLE"
check "clash: nothing was written" \
  [ "$(cd "$long_folder" && find . -printf '%P %y %T@\n' | sort)" = "$before" ]
check "clash: no tool.zip anywhere" no_staged_archive
check "clash: the window stays for another try" eval '! wait_until 2 win_exited clash'
box=$(box_after_click 30)
check "clash: the next click asks again" [ -n "$box" ]
rmdir "$in_the_way"
key "$box" Return
retry_installs clash "$long_folder/$PRODUCT_TITLE" "once it is moved away, Retry installs"
stop_wine
warm_prefix
rm -rf "${D:?}"/*

# --- a damaged installer -----------------------------------------------------
# Copies of the installer with one byte of the payload changed, and cut short
# within the payload. Windows may refuse to start a program cut short; when
# it starts, it must refuse to install.
read -r payload_at payload_size < <(python3 - "$INSTALLER" "$PAYLOAD" <<'EOF'
import sys
exe, payload = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
print(exe.find(payload), len(payload))
EOF
)
check "damaged: the installer carries the payload" [ "$payload_at" -gt 0 ]
python3 - "$INSTALLER" "$E2E_TMP/changed.exe" "$E2E_TMP/cut.exe" "$payload_at" "$payload_size" <<'EOF'
import sys
exe = open(sys.argv[1], "rb").read()
at, size = int(sys.argv[4]), int(sys.argv[5])
changed = bytearray(exe)
changed[at + size // 2] ^= 0x01
open(sys.argv[2], "wb").write(changed)
open(sys.argv[3], "wb").write(exe[:at + size * 2 // 3])
EOF
DAMAGED_TEXT="安装程序已损坏，无法安装。${CRLF}可能是下载不完整，或文件在传输中被改动。${CRLF}请重新下载本安装程序。"
rm -rf "$FOLDER"
times=$(folder_times)
for copy in changed cut; do
  if ! E2E_WINEDEBUG=$TRACE installer_start "$copy" "$E2E_TMP/$copy.exe" 2>/dev/null; then
    log "$copy: no window; Windows did not start it"
    check "$copy: not started, and nothing was written" \
      eval '[ ! -e "$FOLDER" ] && no_staged_archive && [ "$(folder_times)" = "$times" ]'
    continue
  fi
  for attempt in first second; do
    box=$(box_after_click 30)
    check "$copy: the $attempt click: a box 信息： says the installer is damaged" \
      box_says "$copy" "$DAMAGED_TEXT"
    shot "$copy-$attempt" >/dev/null
    key "$box" Return
    wait_until 5 window_gone "$INFO_TITLE"
  done
  check "$copy: nothing was written (no folder, no tool.zip, no folder time changed)" \
    eval '[ ! -e "$FOLDER" ] && no_staged_archive && [ "$(folder_times)" = "$times" ]'
  check "$copy: the window stays" eval '! wait_until 1 win_exited "$copy"'
  click_close_mark
  check "$copy: the close mark ends it" wait_until 10 win_exited "$copy"
done
stop_wine
warm_prefix

# --- a read-only folder ---------------------------------------------------------
# A file system mounted read-only refuses every write, also to root, which
# the tests run as; mounting needs privileges the machine may not grant.
readonly_d="$E2E_TMP/readonly"
mkdir -p "$readonly_d"
if mount -t tmpfs -o ro,size=64m e2e-readonly-d "$readonly_d" 2>/dev/null; then
  E2E_ON_END+=("umount -l '$readonly_d'")
  D_BEFORE=$D
  D=$readonly_d
  map_d "$D"
  E2E_WINEDEBUG=$TRACE installer_start readonly || exit 1
  choose picked-readonly-root 2
  times=$(folder_times)
  box=$(box_after_click 15)
  check "read-only: a box 信息： refuses the folder" [ -n "$box" ]
  shot readonly-box >/dev/null
  check "read-only: it names the folder and asks for another" box_says readonly \
    "无法在这个文件夹中写入：${CRLF}D:\\${CRLF}${CRLF}没有写入权限，或磁盘是只读的。${CRLF}请选择其他安装目录。"
  key "$box" Return
  check "read-only: OK closes it" wait_until 5 window_gone "$INFO_TITLE"
  check "read-only: no tool.zip anywhere" no_staged_archive
  check "read-only: nothing was written in the temporary folder or on C:" \
    [ "$(folder_times)" = "$times" ]
  check "read-only: the window stays for another choice" eval '! wait_until 2 win_exited readonly'
  D=$D_BEFORE
  map_d "$D"
else
  log "SKIPPED the read-only folder (no permission to mount a file system)"
fi

# --- a drive smaller than the product -------------------------------------------
# A memory file system of 32 KB holds the staged archive but not the
# product; mounting needs privileges the machine may not grant.
small="$E2E_TMP/small"
mkdir -p "$small"
if mount -t tmpfs -o size=32k e2e-small-d "$small" 2>/dev/null; then
  E2E_ON_END+=("umount -l '$small'")
  D=$small
  map_d "$D"
  # Each file takes whole clusters of the volume, each folder made one
  # cluster: the installation folder and every folder of the tree.
  cluster=$(stat -f -c %S "$D")
  read -r total archive < <(python3 - "$PAYLOAD" "$cluster" <<'EOF'
import os, sys, zipfile
infos, cluster = zipfile.ZipFile(sys.argv[1]).infolist(), int(sys.argv[2])
folders = {"/"}
for info in infos:
    parts = info.filename.rstrip("/").split("/")
    folders.update("/".join(parts[:k]).lower() for k in range(1, len(parts) + (info.is_dir())))
files = sum(-(-i.file_size // cluster) * cluster for i in infos if not i.is_dir())
print(files + cluster * len(folders), os.path.getsize(sys.argv[1]))
EOF
  )
  available=$(df --output=avail -B1 "$D" | tail -n 1)
  # The archive is staged on C: (the temporary folder), the product goes to
  # D:, so D: needs the product alone.
  needed=$total
  log "small D: product $total bytes in clusters of $cluster, archive $archive bytes, $available bytes available"
  SHORT_TEXT="磁盘空间可能不足：${CRLF}D:\\ 需要 $(((needed + 1048575) / 1048576)) MB，可用 $((available / 1048576)) MB$CRLF${CRLF}是否仍要安装？"

  E2E_WINEDEBUG=$TRACE installer_start small || exit 1
  choose picked-small-root 2
  times=$(folder_times)
  box=$(box_after_click 15)
  check "small D: a box 信息： tells of too little room" [ -n "$box" ]
  shot small-box >/dev/null
  check "small D: it gives the room needed and available, in MB" box_says small "$SHORT_TEXT"
  key "$box" n
  check "small D: No closes it" wait_until 5 window_gone "$INFO_TITLE"
  sleep 1
  file=$(shot small-no)
  check "small D: after No nothing is written on D:" [ -z "$(ls -A "$D")" ]
  check "small D: after No no tool.zip anywhere" no_staged_archive
  check "small D: after No nothing was written and deleted again" [ "$(folder_times)" = "$times" ]
  check "small D: after No the log shows nothing" [ "$(off_page "$file" "${LOG_LABEL[@]}")" = 0 ]

  box=$(box_after_click 15)
  check "small D: the box asks again" [ -n "$box" ]
  key "$box" Return
  failure=$(find_other_info_box "$box" 30)
  check "small D: after Yes the extraction fails with a box 信息：" [ -n "$failure" ]
  file=$(shot small-disk-full)
  check "small D: it says the disk is full" box_says small '解压失败！磁盘空间不足，安装没有完成。…'
  check "small D: the log reads $FAILED_LOG" log_reads "$file" "$FAILED_LOG"
  check "small D: the progress bar is hidden" matches "$file" "${PROGRESS_BAR[@]}" "$install_bottom" 0.02
  check "small D: no tool.zip left" no_staged_archive
  key "$failure" Return
  check "small D: the window stays for another try" eval '! wait_until 2 win_exited small'
  log "(left on the small D: after the failure: $(cd "$D" && find . -mindepth 1 -printf '%P %s, ' | sort))"
else
  log "SKIPPED the drive smaller than the product (no permission to mount a file system)"
fi

e2e_finish
