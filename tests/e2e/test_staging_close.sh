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
now_ms() { echo $(($(date +%s%N) / 1000000)); }
windows_path() { local p; p=$(realpath "$1") && echo "Z:${p//\//\\}"; }

# The build's payload with one more entry of BIG_MB MB of random bytes,
# stored, and its CRC-32 (four bytes, least significant first).
BIG_ZIP="$E2E_TMP/big.zip"
python3 - "$PAYLOAD" "$BIG_ZIP" "$BIG_MB" <<'EOF' || { log "the large payload could not be made"; exit 1; }
import os, sys, zipfile, zlib
source, out, megabytes = sys.argv[1], sys.argv[2], int(sys.argv[3])
with zipfile.ZipFile(source) as src, zipfile.ZipFile(out, "w") as dst:
    for info in src.infolist():
        dst.writestr(info, src.read(info))
    info = zipfile.ZipInfo("large.dat", (2020, 1, 2, 3, 4, 6))
    with dst.open(info, "w", force_zip64=False) as f:
        for _ in range(megabytes):
            f.write(os.urandom(1 << 20))
crc = 0
with open(out, "rb") as f:
    while block := f.read(1 << 24):
        crc = zlib.crc32(block, crc)
with open(out + ".crc32", "wb") as f:
    f.write(crc.to_bytes(4, "little"))
EOF
win_start swap "$SWAP_PAYLOAD" "$(windows_path "$INSTALLER")" \
  "$(windows_path "$E2E_TMP")\\installer-big.exe" "$(windows_path "$BIG_ZIP")" \
  "$(windows_path "$BIG_ZIP.crc32")"
[ "$(win_wait_exit swap 180)" = 0 ] || { log "swap: exit code $(cat "$E2E_TMP/swap.rc")"; exit 1; }
FULL=$(stat -c %s "$BIG_ZIP")
STAGED="$E2E_TEMP_DIR/tool.zip"

# Staging has begun when tool.zip exists; the close comes at once.
staging_begun() { [ -e "$STAGED" ]; }
installer_start big "$E2E_TMP/installer-big.exe" || exit 1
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
