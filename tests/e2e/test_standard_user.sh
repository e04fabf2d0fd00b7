#!/bin/bash
# The installer run by an ordinary user, as a standard user runs it on
# Windows: Wine runs as an ordinary Unix user with a prefix of that user's
# own, and is refused what that user may not write, as Windows refuses a
# standard user what an administrator made. A fresh installation
# completes, and so does one over it; one closed part-way leaves the
# folder as it was. A subfolder of the installation folder that root made
# (mode 755, with one of the product's files in it, which the user may
# write), and a file of the product that root owns (mode 644) in a folder
# the user owns, are named at the click, before anything is written:
# Cancel leaves the folder as it was; Retry, once the user may change
# them, installs. Root's subfolder whose one file has the payload's size
# but other bytes is named only once the file is read, after the staging
# and before anything in the folder changes. No process of the user is
# left.
# Usage: test_standard_user.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
. "$(dirname "$0")/box_text.sh"
USER_NAME=e2e-user
BIN=$(cd "${1:?usage: $0 BIN_DIR}" && pwd)
INSTALLER="$BIN/installer.exe"
PAYLOAD=${E2E_PAYLOAD:-$BIN/../payload/payload.zip}
[ -f "$PAYLOAD" ] || { echo "no payload archive at $PAYLOAD" >&2; exit 1; }
INSPECT="$E2E_ROOT/tests/e2e/inspect.py"
e2e_begin standard_user
e2e_as_user "$USER_NAME"
e2e_new_prefix
# Drive D: is a folder of the user's, as a data drive is open to its users.
D="$E2E_TMP/d"
as_user mkdir "$D"
map_d "$D"
LNK="$E2E_DESKTOP/BrivonaJuniper.lnk"
FOLDER="$D/Brivona软件/BrivonaJuniper"
WIN_FOLDER='D:\Brivona软件\BrivonaJuniper'
. "$(dirname "$0")/midway.sh"

owned_by_user() { [ "$(stat -c %U "$1")" = "$USER_NAME" ]; }
tree_matches() {
  local faults
  faults=$(python3 "$INSPECT" tree "$PAYLOAD" "$FOLDER") && return 0
  log "$(head -n 20 <<<"$faults")"
  return 1
}
# Every Wine process of the installer runs as the user.
runs_as_user() {
  local pid users=""
  for pid in $(win_pids installer.exe); do
    case $(readlink "/proc/$pid/exe" 2>/dev/null) in
      */wine*) users+="$(ps -o user= -p "$pid") " ;;
    esac
  done
  [ -n "$users" ] && [ "$(tr ' ' '\n' <<<"$users" | sort -u | tr -d '\n')" = "$USER_NAME" ]
}
user_processes() { pgrep -u "$USER_NAME" | tr '\n' ' ' | sed 's/ $//'; }

# install NAME: an installation to the default folder, answered No at the
# prompt; what it leaves.
install() {
  local name=$1
  installer_start "$name" || return 1
  run_to_prompt "$name" || return 1
  check "$name: the installer runs as $USER_NAME" runs_as_user
  key "$PROMPT" n
  check "$name: exit code 0" [ "$(win_wait_exit "$name" 60)" = 0 ]
  check "$name: every entry installed with its bytes, time and attributes" tree_matches
  check "$name: the files are the user's" owned_by_user "$FOLDER/BrivonaJuniper.exe"
  check "$name: no backup folder left" [ ! -e "$FOLDER/$BACKUP" ]
  check "$name: no tool.zip left" no_staged_archive
  check "$name: the shortcut is on the user's desktop" [ -f "$LNK" ]
}

# --- (a) a fresh installation, (b) one over it ---------------------------------------
install fresh || exit 1
install again || exit 1

# --- (c) one over it, closed part-way ------------------------------------------------
# The build's product with 3,000 small files more, so that a close comes
# part-way: installed whole (L), then a version whose 3,000 files differ
# (M: the files whose content is already the payload's are kept, not
# written), closed once 300 files are replaced.
# larger VERSION MARK: that product, each added file's lines ending in MARK.
larger() {
  python3 - "$PAYLOAD" "$E2E_TMP/product-$1" "$2" <<'EOF2' || { log "the larger product could not be made"; return 1; }
import os, sys, zipfile
payload, out, mark = sys.argv[1], sys.argv[2], sys.argv[3]
with zipfile.ZipFile(payload) as z:
    for info in z.infolist():
        name = info.filename.encode("cp437").decode("gbk") if not info.flag_bits & 0x800 else info.filename
        path = os.path.join(out, *name.rstrip("/").split("/"))
        if info.is_dir():
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(z.read(info))
for i in range(3000):
    path = os.path.join(out, "资料", f"分类{i % 10}", f"文件{i:04d}.txt")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write((f"juniper {i} larch maple cedar birch{mark}\r\n" * (20 + i % 50)).encode())
    os.utime(path, (1600000000, 1600000000))
EOF2
  installer_of "$1" || { log "no installer of the larger product $1"; return 1; }
}
larger L "" && larger M " alder" || exit 1
TOTAL=$(find "$E2E_TMP/product-L" -type f | wc -l)
SHOT_AT=100
CLOSE_AT=300
installer_start whole "$E2E_TMP/installer-L.exe" || exit 1
run_to_prompt whole || exit 1
key "$PROMPT" n
check "whole: the larger product installs, exit code 0" [ "$(win_wait_exit whole 60)" = 0 ]
record=$(folder_state)
part_way over "$E2E_TMP/installer-M.exe" mark replaced || exit 1
check_closed "over, closed part-way" over
check "over, closed part-way: every file is as it was, no backup folder" same_state "$record"

# --- what the click names, and what it leaves ----------------------------------------
# The modification times of the folders an installation or a probe would
# write in: a file made and deleted again changes its folder's.
folder_times() { stat -c '%n %y' "$E2E_TEMP_DIR" "$D" "$FOLDER" "$@"; }
NOT_CHANGEABLE="当前用户无权更改以下文件或文件夹，无法安装：$CRLF"
NOT_CHANGEABLE_END="${CRLF}请以有权更改它们的用户（例如管理员）运行本安装程序，$CRLF"\
"或点击“取消”另选安装目录；权限改好后可点击“重试”。$CRLF"\
"点击“取消”则不安装，不会改动任何文件。"

# refused NAME EXPECTED-TEXT FOLDER...: the installer NAME's click names
# what this user may not change in a box 信息： with the text; Cancel
# leaves every file and the times of the folders as they were, and the
# window ready. The installer stays open.
refused() {
  local name=$1 text=$2 state times box
  shift 2
  state=$(folder_state)
  times=$(folder_times "$@")
  E2E_WINEDEBUG=$TRACE installer_start "$name" || return 1
  click_install
  answer_notice || { log "$name: no notice"; return 1; }
  box=$(find_other_info_box "$NOTICE" 30)
  check "$name: a box 信息： comes at the click" [ -n "$box" ]
  shot "$name-box" >/dev/null
  check "$name: it names what the user may not change" box_says "$name" "$text"
  key "$box" Escape
  check "$name: Cancel closes it" wait_until 5 window_gone "$INFO_TITLE"
  check "$name: after Cancel no file changed, no backup folder" same_state "$state"
  check "$name: nothing was written and deleted again either" [ "$(folder_times "$@")" = "$times" ]
  check "$name: no tool.zip anywhere" no_staged_archive
  check "$name: the installer is still there" [ -z "$(cat "$E2E_TMP/$name.rc" 2>/dev/null)" ]
}

# --- (d) a subfolder of the installation folder that root made -----------------------
sub="$FOLDER/配置"
# Its file differs in size from the payload's, so that the installation
# certainly makes a file there; the user may write it, so that only the
# folder keeps the installation from moving it aside and making the new one.
printf 'changed\r\n' >>"$sub/界面设置.ini"
chown root: "$sub" "$sub/界面设置.ini"
chmod 755 "$sub"
chmod 666 "$sub/界面设置.ini"
refused subfolder "$NOT_CHANGEABLE$WIN_FOLDER\\配置\\$CRLF$NOT_CHANGEABLE_END" "$sub"
# Made the user's again, Retry installs.
click_install
answer_notice || log "subfolder: no notice the second time"
box=$(find_other_info_box "$NOTICE" 30)
check "subfolder: the next click names it again" [ -n "$box" ]
chown "$USER_NAME:" "$sub" "$sub/界面设置.ini"
key "$box" Return
PROMPT=$(find_window "$PROMPT_TITLE" 60)
check "subfolder: after Retry the installation completes" [ -n "$PROMPT" ]
[ -n "$PROMPT" ] && key "$PROMPT" n
check "subfolder: exit code 0" [ "$(win_wait_exit subfolder 60)" = 0 ]
check "subfolder: every entry installed" tree_matches

# --- (d2) root's subfolder again, its file the payload's size with other bytes --------
# Nothing at the click tells whether the installation writes there: the file
# may be kept. The installation tries the folder once it has read the file,
# before it changes anything, and ends with a box that names the folder.
python3 - "$sub/界面设置.ini" <<'EOF2'
import sys
with open(sys.argv[1], "r+b") as f:
    first = f.read(1)
    f.seek(0)
    f.write(bytes([first[0] ^ 1]))
EOF2
chown root: "$sub"
DEFERRED_TEXT="解压失败！没有写入权限，安装没有完成：$CRLF$WIN_FOLDER\\配置\\$CRLF"\
"请以管理员身份运行本安装程序，或选择其他安装位置，再点击安装重试。$CRLF$CRLF"\
"安装目录已恢复原样，本次安装没有改动任何文件。"
state=$(folder_state)
E2E_WINEDEBUG=$TRACE installer_start deferred || exit 1
click_install
answer_notice || log "deferred: no notice"
box=$(find_other_info_box "$NOTICE" 60)
check "deferred: a box 信息： comes, after the staging" [ -n "$box" ]
check "deferred: it names the folder the user may not change" box_says deferred "$DEFERRED_TEXT"
[ -n "$box" ] && key "$box" Return
check "deferred: every file is as it was, no backup folder" same_state "$state"
check "deferred: no tool.zip anywhere" no_staged_archive
chown "$USER_NAME:" "$sub"
close_window "$INST"
check "deferred: the window closes with exit code 0" [ "$(win_wait_exit deferred 20)" = 0 ]

# --- (e) a file of the product that root owns, in the user's folder --------------------
file="$FOLDER/Juniper.ini"
chown root: "$file"
chmod 644 "$file"
refused file "$NOT_CHANGEABLE$WIN_FOLDER\\Juniper.ini$CRLF$NOT_CHANGEABLE_END"
close_window "$INST"
check "file: the window closes with exit code 0" [ "$(win_wait_exit file 20)" = 0 ]

# --- no process of the user is left ---------------------------------------------------
# (Processes that the wineserver's end has told to go take a moment to be
# gone.)
stop_wine
wait_until 20 eval '[ -z "$(user_processes)" ]'
left=$(user_processes)
[ -z "$left" ] || log "left: $(ps -o pid=,stat=,args= -p "${left// /,}" | tr '\n' ';')"
check "no process of $USER_NAME is left" [ -z "$left" ]
e2e_finish
