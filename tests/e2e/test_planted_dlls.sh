#!/bin/bash
# DLLs planted beside the installer, as other downloads land beside it in a
# downloads folder. For each name, a copy of installer.exe and a library of
# that name that leaves a marker file when loaded share a folder of their
# own; Wine is told to prefer a native library of that name, so that it
# looks in the program's folder first, as Windows does for every name that
# is not a KnownDLL. The installer is started from there, the folder dialog
# opened and cancelled, and an installation completed (answering No). The
# library must not have been loaded (no marker, no load from that folder in
# Wine's +loaddll trace), and the installation must have completed.
# Prints a table: name, loaded from the installer's folder, installation completed.
# Usage: test_planted_dlls.sh BIN_DIR (the folder holding installer.exe)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
begin_installation_test planted_dlls "$1"
MARKER="$BIN/e2e_marker.dll"
[ -f "$MARKER" ] || { log "no marker library at $MARKER"; exit 1; }

# The libraries that the installer, its window, the folder dialog, the
# picture decoding or the shortcut reach, directly or through Windows' own
# libraries, and that are not KnownDLLs on Windows 7 or 10 (E2E_PLANT_NAMES,
# a list separated by spaces, runs others).
# Left out: version. Wine's own user32 imports version.dll, so Wine's loader
# looks for it while it maps the installer's imports, before any code of the
# installer runs; nothing the installer does can change where that search
# looks. (Windows' user32 does not import it.)
NAMES=(${E2E_PLANT_NAMES:-comctl32 uxtheme dwmapi propsys cryptbase profapi windowscodecs})

tree_matches() {
  local faults
  faults=$(python3 "$INSPECT" tree "$PAYLOAD" "$FOLDER") || { log "$faults"; return 1; }
}

# Modules other than installer.exe that the run NAME loaded from FOLDER.
loads_from() {
  grep -a 'trace:loaddll' "$E2E_TMP/$1.out" | grep -aiF "\\$(basename "$2")\\" |
    grep -aivF '\installer.exe"'
}

# Wine's own processes (services, the desktop) start with the first program
# of a prefix and keep its current folder and overrides. The harness's
# keeper (warm_prefix in lib.sh) starts them from elsewhere, without the
# override, which keeps them out of the planted folders, so that only the
# installer's own loads are seen.

# plant NAME: one run; sets LOADED and COMPLETED to yes or no.
plant() {
  local name=$1 dir="$E2E_TMP/downloads-$1" dialog
  LOADED=no COMPLETED=no
  mkdir -p "$dir"
  cp "$INSTALLER" "$dir/installer.exe"
  cp "$MARKER" "$dir/$name.dll"
  rm -rf "$D/Brivona软件" "$LNK"
  cd "$dir" || return 1
  if E2E_DLL_OVERRIDES="$name=n,b" E2E_WINEDEBUG=+loaddll installer_start "$name" "$dir/installer.exe"; then
    click "$INST" 60 380
    if dialog=$(find_window "$BROWSE_TITLE" 15); then
      browse_cancel "$dialog"
      wait_until 10 window_gone "$BROWSE_TITLE" || log "$name: the dialog stays open"
    else
      log "$name: no folder dialog"
    fi
    if run_to_prompt "$name"; then
      key "$PROMPT" n
      [ "$(win_wait_exit "$name" 20)" = 0 ] && tree_matches && [ -f "$LNK" ] && COMPLETED=yes
    fi
  fi
  wait_until 10 win_exited "$name" || {
    # Whatever is left of this run goes, and the prefix starts afresh.
    log "$name: the installer is still running"
    stop_wine
    warm_prefix
  }
  if [ -e "$dir/$name.dll.loaded" ] || [ -n "$(loads_from "$name" "$dir")" ]; then LOADED=yes; fi
  [ "$LOADED" = no ] || log "$name: $(loads_from "$name" "$dir" | head -n 3)"
  cd "$E2E_TMP" || return 1
}

table=$(printf '%-14s %-7s %s' name loaded completed)
for name in "${NAMES[@]}"; do
  plant "$name"
  check "$name.dll beside the installer is not loaded" [ "$LOADED" = no ]
  check "$name.dll beside the installer: the installation completes" [ "$COMPLETED" = yes ]
  table+=$'\n'$(printf '%-14s %-7s %s' "$name" "$LOADED" "$COMPLETED")
done
printf '%s\n' "$table" | tee "$E2E_SHOTS/table.txt" >&2

e2e_finish
