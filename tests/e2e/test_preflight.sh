#!/bin/bash
# What the install click checks before anything is written, and what an
# extraction failure says: a folder picked so deep that the product's longest
# target reaches its limit is refused (nothing written, the window ready),
# one byte less installs; a drive smaller than the product asks whether to
# install anyway (No writes nothing, Yes ends in the disk-full message); a
# reinstallation over the running product names the file in use.
# Usage: test_preflight.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
begin_installation_test preflight "$1"
FAILED_LOG="2.开始解压..失败"
render_log_texts "$FAILED_LOG" "${LOG_TEXTS[2]}"
install_bottom=$(reference install-bottom "$ART/install.jpg" -crop 205x8+7+72 +repage)

# A box's text cannot be read from its window. Wine's traces tell it: +msgbox
# the text the box was given, exactly but cut short after some 290 characters
# of its debug form; +font every line the box draws, whole, but not which
# line ends were the text's and which the box's wrapping. Every installer
# run of this test is started with both.
TRACE=+msgbox,+font
CRLF=$'\r\n'

# box_says NAME EXPECTED: the program NAME showed a box with the text
# EXPECTED (CR LF between lines, as the program passes it; "…" stands for
# any text, line ends included): as far as the +msgbox trace goes, the same
# characters; and the lines the box then drew are EXPECTED's lines, where a
# blank line draws nothing and the box may wrap a line anywhere, dropping
# the space it wraps at.
box_says() {
  wait_until 5 box_drawn "$@" && return 0
  log "the box of $1 does not read: ${2//$CRLF/⏎}"
  box_drawn "$@" --report
}
box_drawn() {
  python3 - "$E2E_TMP/$1.out" "$2" "${3:-}" <<'EOF'
import re, sys

def decode(s):
    # Wine's debug form of a wide string: \\ \" \n \r \t, else \XXXX.
    out, i = [], 0
    while i < len(s):
        if s[i] != "\\":
            out.append(s[i]); i += 1
        elif s[i + 1] in '\\"':
            out.append(s[i + 1]); i += 2
        elif s[i + 1] in "nrt":
            out.append({"n": "\n", "r": "\r", "t": "\t"}[s[i + 1]]); i += 2
        else:
            out.append(chr(int(s[i + 1:i + 5], 16))); i += 5
    return "".join(out)

wide = r'L"((?:[^"\\]|\\.)*)"(\.\.\.)?'
opened = re.compile(r'^(\w+):trace:msgbox:MSGBOX_OnInit ' + wide)
drawn = re.compile(r'^(\w+):trace:font:NtGdiExtTextOutW (\S+), (-?\d+), (-?\d+), [0-9a-f]+, '
                   r'(\S+|\(\S+\)-\(\S+\)), ' + wide + ', ')
# The lines of one painting: one thread, one device context, one rectangle,
# going down; each with the text of the box last opened on its thread.
boxes, groups, current = {}, [], {}
for line in open(sys.argv[1], encoding="latin-1"):
    m = opened.match(line)
    if m:
        boxes[m.group(1)] = (decode(m.group(2)), m.group(3) is not None)
        continue
    m = drawn.match(line)
    if not m:
        continue
    thread, dc, y, rect, text, cut = m.group(1, 2, 4, 5, 6, 7)
    group = current.get(thread)
    if group is None or group["key"] != (dc, rect) or int(y) <= group["y"]:
        group = {"key": (dc, rect), "lines": [], "box": boxes.get(thread)}
        current[thread] = group
        groups.append(group)
    group["y"] = int(y)
    group["lines"].append(decode(text) + ("…" if cut else ""))

expected = sys.argv[2]
exact = re.compile("(?s:.*)".join(re.escape(part) for part in expected.split("…")))
pattern = []
for line in (l for l in expected.split("\r\n") if l):
    if pattern:
        pattern.append("\n")
    for c in line:
        if c == "…":
            pattern.append("(?s:.*)")
        elif c == " ":
            pattern.append("(?: \n?|\n)")
        else:
            pattern.append(re.escape(c) + "\n?")
lines = re.compile("".join(pattern))

def given_as_expected(box):
    if box is None:
        return False
    text, cut = box
    if not cut:
        return exact.fullmatch(text) is not None
    head = expected.split("…")[0]
    return text[:len(head)] == head[:len(text)]

if any(lines.fullmatch("\n".join(g["lines"])) and given_as_expected(g["box"]) for g in groups):
    sys.exit(0)
if sys.argv[3] == "--report":
    for text, cut in boxes.values():
        print("  given: " + text.replace("\r\n", "⏎") + ("..." if cut else ""), file=sys.stderr)
    for g in groups[-12:]:
        print("  drawn: " + " ⏎ ".join(g["lines"]), file=sys.stderr)
sys.exit(1)
EOF
}

# No staged archive in the temporary folder or at the root of C: or D:.
no_staged_archive() {
  [ ! -e "$E2E_TEMP_DIR/tool.zip" ] && [ ! -e "$(drive_c)/tool.zip" ] && [ ! -e "$D/tool.zip" ]
}
# The modification times of the folders a staging or an extraction would
# write in: a file made and deleted again still changes its folder's.
folder_times() { stat -c '%n %y' "$E2E_TEMP_DIR" "$(drive_c)" "$D" "$@"; }
cp936_length() { printf %s "$1" | iconv -f UTF-8 -t GBK | wc -c; }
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
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    name = info.filename.encode("gbk" if info.flag_bits & 0x800 else "cp437")
    entry_limit = 248 if info.is_dir() else 260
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
click_install
answer_notice || { log "no notice"; exit 1; }
box=$(find_other_info_box "$NOTICE" 15)
check "deep: a box 信息： refuses the folder (a target of $limit bytes)" [ -n "$box" ]
shot deep-box >/dev/null
check "deep: it names the folder and asks for a shorter one" \
  box_says deep "安装目录的路径太长：$CRLF$DEEP_CAPTION$CRLF…请选择一个较短的安装目录。"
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
# executable mapped; a second installation into its folder cannot replace it.
rm -f "$LNK"
installer_start first || exit 1
run_to_prompt first || exit 1
key "$PROMPT" Return
check "held: the first installation ends with exit code 0" [ "$(win_wait_exit first 20)" = 0 ]
product=$(find_window "$PRODUCT_TITLE" 20)
check "held: the product runs" [ -n "$product" ]
E2E_WINEDEBUG=$TRACE installer_start held || exit 1
click_install
answer_notice || { log "no notice"; exit 1; }
failure=$(find_other_info_box "$NOTICE" 30)
check "held: a box 信息： tells of the failed extraction" [ -n "$failure" ]
file=$(shot held-failure)
check "held: it names the file in use" box_says held \
  "解压失败！文件正被其他程序使用，安装没有完成：${CRLF}D:\\Brivona软件\\BrivonaJuniper\\BrivonaJuniper.exe${CRLF}请关闭正在运行的本软件，再点击安装重试。"
check "held: the log reads $FAILED_LOG" log_reads "$file" "$FAILED_LOG"
check "held: the progress bar is hidden" matches "$file" "${PROGRESS_BAR[@]}" "$install_bottom" 0.02
check "held: no tool.zip left" no_staged_archive
check "held: the product still runs" [ -n "$(win_pids BrivonaJuniper.exe)" ]
key "$failure" Return
check "held: the window stays for another try" eval '! wait_until 2 win_exited held'

# --- a drive smaller than the product -------------------------------------------
# A memory file system of 32 KB holds the staged archive but not the
# product; mounting needs privileges the machine may not grant.
small="$E2E_TMP/small"
mkdir -p "$small"
if mount -t tmpfs -o size=32k e2e-small-d "$small" 2>/dev/null; then
  E2E_ON_END+=("umount -l '$small'")
  D=$small
  map_d "$D"
  read -r total archive < <(python3 - "$PAYLOAD" <<'EOF'
import os, sys, zipfile
infos = zipfile.ZipFile(sys.argv[1]).infolist()
print(sum(i.file_size for i in infos if not i.is_dir()), os.path.getsize(sys.argv[1]))
EOF
  )
  available=$(df --output=avail -B1 "$D" | tail -n 1)
  # The archive is staged on C: (the temporary folder), the product goes to
  # D:, so D: needs the product alone.
  needed=$total
  log "small D: product $total bytes, archive $archive bytes, $available bytes available"
  SHORT_TEXT="磁盘空间可能不足：${CRLF}D:\\ 需要 $(((needed + 1048575) / 1048576)) MB，可用 $((available / 1048576)) MB$CRLF${CRLF}是否仍要安装？"

  E2E_WINEDEBUG=$TRACE installer_start small || exit 1
  choose picked-small-root 2
  times=$(folder_times)
  click_install
  answer_notice || { log "no notice"; exit 1; }
  box=$(find_other_info_box "$NOTICE" 15)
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

  click_install
  answer_notice || { log "no notice"; exit 1; }
  box=$(find_other_info_box "$NOTICE" 15)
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
