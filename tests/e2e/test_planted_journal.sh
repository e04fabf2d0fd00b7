#!/bin/bash
# A backup folder planted in the installation folder is not acted on. Its
# journal names a read-only file elsewhere (C:\victim\a.txt) as a file the
# installation made, and a file planted at D:\plant.txt, by a backup name
# that leaves the backup folder, as what C:\victim\b.txt was: an installer
# that trusted it would delete the one and replace the other. The click
# names the folder in a box and changes nothing, inside the installation
# folder or outside it; the window stays ready. A journal that reaches a
# file through a linked folder, and a user's own folder named ~bk, get the
# same box.
# Usage: test_planted_journal.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
. "$(dirname "$0")/box_text.sh"
begin_installation_test planted_journal "$1"
VICTIM="$(drive_c)/victim"
BACKUPS="$FOLDER/~bk"
UNTRUSTED_TEXT="安装目录中有一个无法识别的文件夹：${CRLF}D:\\Brivona软件\\BrivonaJuniper\\~bk${CRLF}${CRLF}…"

# Every file and folder of D: and of the victim's folder, with its mode,
# size, time and bytes.
outside_and_inside() {
  find "$D" "$VICTIM" -printf '%p %m %s %T@\n' | sort
  find "$D" "$VICTIM" -type f -exec md5sum {} + | sort
}

# refused_untouched NAME: a click on the install button, the notice answered,
# then the box that names the backup folder; afterwards nothing has changed
# and the window stays.
refused_untouched() {
  local before box
  before=$(outside_and_inside)
  E2E_WINEDEBUG=$TRACE installer_start "$1" || return 1
  click_install
  answer_notice || return 1
  box=$(find_other_info_box "$NOTICE" 30)
  check "$1: a box 信息： follows the notice" [ -n "$box" ]
  [ -n "$box" ] || return 1
  shot "$1-refused" >/dev/null
  check "$1: the box names the backup folder and says nothing was changed" \
    box_says "$1" "$UNTRUSTED_TEXT"
  key "$box" Return
  check "$1: the window stays for another try" eval '! wait_until 2 win_exited '"$1"
  check "$1: nothing changed in the installation folder, on D: or in C:\\victim" \
    eval '[ "$(outside_and_inside)" = "$before" ]'
  check "$1: nothing staged" no_staged_archive
  check "$1: no shortcut" [ ! -e "$LNK" ]
  click_close_mark
  check "$1: closed with exit code 0" [ "$(win_wait_exit "$1" 20)" = 0 ]
}

mkdir -p "$VICTIM" "$BACKUPS"
echo "the victim's a" >"$VICTIM/a.txt"
chmod a-w "$VICTIM/a.txt"
echo "the victim's b" >"$VICTIM/b.txt"
echo "planted" >"$D/plant.txt"
printf 'F\tC:\\victim\\a.txt\nB\t..\\..\\..\\plant.txt\tC:\\victim\\b.txt\n' >"$BACKUPS/journal"
refused_untouched planted || exit 1
check "planted: a.txt and b.txt are the victim's" \
  eval '[ "$(cat "$VICTIM/a.txt")" = "the victim'"'"'s a" ] && [ "$(cat "$VICTIM/b.txt")" = "the victim'"'"'s b" ]'

# A journal whose every line stays inside the folder, but through a folder
# that is a link elsewhere (Wine shows a link to a folder as a reparse point,
# as Windows shows a junction).
rm -rf "$BACKUPS"
mkdir -p "$BACKUPS"
ln -s "$VICTIM" "$FOLDER/linked"
printf 'F\tlinked\\a.txt\n' >"$BACKUPS/journal"
refused_untouched through-a-link || exit 1
check "through a link: a.txt is the victim's" [ "$(cat "$VICTIM/a.txt")" = "the victim's a" ]
rm "$FOLDER/linked"

# A user's own folder of that name, with no journal.
rm -rf "$BACKUPS"
mkdir -p "$BACKUPS"
echo "my notes" >"$BACKUPS/notes.txt"
refused_untouched users-own || exit 1

# Once it is gone, the same click installs.
rm -rf "$BACKUPS"
installer_start after || exit 1
run_to_prompt after || exit 1
key "$PROMPT" n
check "after: exit code 0" [ "$(win_wait_exit after 20)" = 0 ]
faults=$(python3 "$INSPECT" tree "$PAYLOAD" "$FOLDER")
check "after: every entry installed" [ -z "$faults" ]
check "after: no backup folder left" [ ! -e "$BACKUPS" ]
check "after: the victim's files untouched" [ "$(cat "$VICTIM/b.txt")" = "the victim's b" ]

e2e_finish
