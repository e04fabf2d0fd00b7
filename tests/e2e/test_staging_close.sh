#!/bin/bash
# A close while a payload of 800 MB is being staged, in each way
# a person or another program closes the window (the close mark, Alt+F4, a
# close request): the staging stops between two of its writes, the process
# ends with exit code 0 without a box and leaves nothing (no tool.zip, no
# installation folder). The time from the close to the end goes to the log;
# only a hang fails its bound.
# Usage: test_staging_close.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
begin_installation_test staging_close "$1"
. "$(dirname "$0")/midway.sh"
# The staging writes some 1,000 MB a second here: the close is prepared
# and given as soon as the first MB of 800 is written, with no screenshot
# in between.
BIG_MB=800
SHOT_AT=1
CLOSE_AT=1
MIDWAY_SHOT=0
large_installer "$BIG_MB" || exit 1
FULL=$(stat -c %s "$BIG_ZIP")

for how in mark alt-f4 wm-close; do
  part_way "$how" "$INSTALLER_BIG" "$how" staged || exit 1
  check "$how: the close came during the staging ($PART_WAY_COUNT MB staged)" \
    [ "$PART_WAY_COUNT" -lt $((FULL / 1000000)) ]
  check_closed "close during staging, $how" "$how"
  check "close during staging, $how: no installation folder" [ ! -e "$D/Brivona软件" ]
done
log "from the close to the process's end: $(printf '%s; ' "${TIMES[@]}")"
e2e_finish
