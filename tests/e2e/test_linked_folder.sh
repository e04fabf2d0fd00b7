#!/bin/bash
# A reinstallation into a folder one of whose subfolders lives on another
# file system: 配置 is moved to /dev/shm and left behind as a symbolic link,
# which Wine shows as a reparse point, as Windows shows a junction or a
# mounted volume. Its files cannot be moved aside into the installation
# folder's backups, nor be recorded, so the click names the folder in a
# Retry/Cancel box before anything is written:
# - Cancel: nothing changed in the folder, on D: or behind the link; the
#   window stays;
# - the next click asks again; the link replaced with a plain folder, Retry
#   installs the whole product.
# Usage: test_linked_folder.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
. "$(dirname "$0")/box_text.sh"
begin_installation_test linked_folder "$1"
ELSEWHERE=$(mktemp -d /dev/shm/e2e-linked.XXXXXX)
E2E_ON_END+=('rm -rf "$ELSEWHERE"')
LINKED="$FOLDER/配置"
LINKED_TEXT="安装目录中的以下文件夹是指向别处的链接（联接点、符号链接或装入的卷），"\
"其中的文件不在安装目录里，可能在另一个磁盘上：${CRLF}D:\\Brivona软件\\BrivonaJuniper\\配置\\${CRLF}${CRLF}"\
"安装程序替换原有文件时，先把它们移到安装目录内保存，以便失败时恢复原样；经过这些链接则无法做到。${CRLF}"\
"请把它们换成普通文件夹后点击“重试”，或点击“取消”另选安装目录。${CRLF}"\
"点击“取消”则不安装，不会改动任何文件。"

# Every file and folder under the given folders, with its size, time and
# bytes.
state_of() {
  find "$@" -printf '%p %y %s %T@\n' | sort
  find "$@" -type f -exec md5sum {} + | sort
}
everything() { state_of "$D" "$ELSEWHERE"; }

installer_start first || exit 1
run_to_prompt first || exit 1
key "$PROMPT" n
check "first: exit code 0" [ "$(win_wait_exit first 20)" = 0 ]
mv "$LINKED" "$ELSEWHERE/"
ln -s "$ELSEWHERE/配置" "$LINKED"
echo "the user's own data" >"$ELSEWHERE/配置/数据.txt"
before=$(everything)
behind=$(state_of "$ELSEWHERE")

# linked_box NAME: a click, the notice answered, the box that names the link.
linked_box() {
  click_install
  answer_notice || return 1
  BOX=$(find_other_info_box "$NOTICE" 30)
  check "$1: a box 信息： follows the notice" [ -n "$BOX" ]
  [ -n "$BOX" ] || return 1
  shot "$1-box" >/dev/null
  check "$1: the box names the linked folder and says why" box_says "$2" "$LINKED_TEXT"
}

E2E_WINEDEBUG=$TRACE installer_start again || exit 1
linked_box cancelled again || exit 1
key "$BOX" Escape
check "cancelled: the box closes" wait_until 5 window_gone "$INFO_TITLE"
check "cancelled: the window stays" eval '! wait_until 2 win_exited again'
check "cancelled: nothing changed on D: or behind the link" eval '[ "$(everything)" = "$before" ]'
check "cancelled: nothing staged" no_staged_archive

linked_box asked-again again || exit 1
rm "$LINKED"
mkdir "$LINKED"
key "$BOX" Return
PROMPT=$(find_window "$PROMPT_TITLE" 60)
check "retried: the installation completes" [ -n "$PROMPT" ]
shot retried-prompt >/dev/null
[ -n "$PROMPT" ] && key "$PROMPT" n
check "retried: exit code 0" [ "$(win_wait_exit again 20)" = 0 ]
faults=$(python3 "$INSPECT" tree "$PAYLOAD" "$FOLDER")
check "retried: every entry installed" [ -z "$faults" ]
[ -z "$faults" ] || log "$faults"
check "retried: nothing written behind the old link" eval '[ "$(state_of "$ELSEWHERE")" = "$behind" ]'
check "retried: no backup folder left" [ ! -e "$FOLDER/~bk" ]
check "retried: nothing staged" no_staged_archive

e2e_finish
