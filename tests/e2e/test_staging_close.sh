#!/bin/bash
# The close mark while a payload of a few hundred MB is being staged: the
# staging stops between two of its writes, the process ends with exit code
# 0 without a box and leaves nothing (no tool.zip, no installation folder).
# The time from the close to the end goes to the log; only a hang fails its
# bound.
# Usage: test_staging_close.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
begin_installation_test staging_close "$1"
SWAP_PAYLOAD="$BIN/e2e_swap_payload.exe"
[ -f "$SWAP_PAYLOAD" ] || { log "no $SWAP_PAYLOAD"; exit 1; }
# A process still there this long after the close has hung.
CLOSE_LIMIT_MS=60000
BIG_MB=400
. "$(dirname "$0")/midway.sh"
large_installer "$BIG_MB" || exit 1
FULL=$(stat -c %s "$BIG_ZIP")
STAGED="$E2E_TEMP_DIR/tool.zip"

# Staging has begun when tool.zip exists; the close comes at once.
staging_begun() { [ -e "$STAGED" ]; }
installer_start big "$INSTALLER_BIG" || exit 1
click_install
answer_notice || { log "no notice"; exit 1; }
wait_until 120 staging_begun || { log "no staging seen"; win_report big; exit 1; }
at=$(stat -c %s "$STAGED" 2>/dev/null || echo 0)
click_close_mark
closed=$(now_ms)
log "(the close was given with $((at / 1000000)) of $((FULL / 1000000)) MB staged)"
check "the close came during staging" [ "$at" -lt "$FULL" ]
rc=$(win_wait_exit big $((CLOSE_LIMIT_MS / 1000)))
log "the process ended $(($(now_ms) - closed)) ms after the close"
# (A box would keep the process, and its exit code, back.)
check "close during staging: exit code 0 without a box, not hung" [ "$rc" = 0 ]
check "close during staging: no tool.zip" eval '[ ! -e "$STAGED" ] && [ ! -e "$D/tool.zip" ]'
check "close during staging: no installation folder" [ ! -e "$D/Brivona软件" ]

e2e_finish
