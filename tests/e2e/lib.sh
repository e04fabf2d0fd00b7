# Sourced by the end-to-end tests and scripts/run-installer: a virtual display,
# a private Wine prefix per run, Windows programs in the background, windows
# found by title, mouse and keys through xdotool, screenshots and pixel reads.
# Every wait is bounded; the clean-up stops only what this script started.
#
# Variables a caller may set before e2e_begin:
#   E2E_KEEP=1     keep the temporary folders (prefixes, mapped drives)
#   E2E_SCREEN     the virtual screen, default 1024x768x24

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_MASTER_PREFIX="$E2E_ROOT/build/wineprefix"
E2E_SCREEN=${E2E_SCREEN:-1024x768x24}
E2E_XVFB_PID=""
E2E_PREFIXES=()

. "$E2E_ROOT/tests/checks.sh"
. "$E2E_ROOT/tests/e2e/pixels.sh"

# wait_until TIMEOUT_SECONDS COMMAND... : polls the command every 0.1 s until it
# succeeds; fails when the time runs out.
wait_until() {
  local timeout=$1 deadline
  shift
  deadline=$(($(date +%s%N) + ${timeout%.*} * 1000000000))
  until "$@" >/dev/null 2>&1; do
    (($(date +%s%N) < deadline)) || return 1
    sleep 0.1
  done
}

# --- start and end -------------------------------------------------------

# e2e_begin NAME [SHOTS_DIR]: the run's folders, the clean-up trap and the
# display. Screenshots go to build/screens/e2e/NAME (under the build's name,
# win64 or win32, when E2E_BUILD says it), emptied first, or to SHOTS_DIR,
# left as it is.
e2e_begin() {
  E2E_NAME=$1
  if [ -n "${2:-}" ]; then
    E2E_SHOTS=$2
  else
    E2E_SHOTS="$E2E_ROOT/build/screens/e2e/${E2E_BUILD:+$E2E_BUILD/}$E2E_NAME"
    rm -rf "$E2E_SHOTS"
  fi
  mkdir -p "$E2E_SHOTS" "$E2E_ROOT/build/e2e"
  E2E_TMP=$(mktemp -d "$E2E_ROOT/build/e2e/$E2E_NAME.XXXXXX")
  trap e2e_end EXIT
  trap 'exit 130' INT TERM
  e2e_start_display
}

# Stops the wineservers of this run's prefixes, runs the commands a test
# added to E2E_ON_END, then stops the display.
E2E_ON_END=()
e2e_end() {
  local prefix command
  for prefix in "${E2E_PREFIXES[@]}"; do
    WINEPREFIX="$prefix" stop_wine
  done
  for command in "${E2E_ON_END[@]}"; do eval "$command"; done
  if [ -n "$E2E_XVFB_PID" ]; then
    kill "$E2E_XVFB_PID" 2>/dev/null
    wait "$E2E_XVFB_PID" 2>/dev/null
  fi
  if [ "${E2E_KEEP:-0}" != 1 ] && [ -n "${E2E_TMP:-}" ]; then rm -rf "$E2E_TMP"; fi
}

# Starts Xvfb on the first free display number from 90 on and waits until it
# answers. Another server may take the number between the check and the
# start; Xvfb then exits and the next number is tried.
e2e_start_display() {
  local n
  for n in $(seq 90 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "$E2E_SCREEN" -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    if wait_until 10 e2e_display_answers ":$n"; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$E2E_XVFB_PID" 2>/dev/null
    wait "$E2E_XVFB_PID" 2>/dev/null
    E2E_XVFB_PID=""
  done
  log "no free display for Xvfb"
  return 1
}

e2e_display_answers() {
  kill -0 "$E2E_XVFB_PID" 2>/dev/null && xdpyinfo -display "$1" >/dev/null 2>&1
}

# --- Wine prefixes -------------------------------------------------------

# e2e_new_prefix: a private prefix copied from the project's initialised one,
# exported as WINEPREFIX. The system folder's DLLs, which Wine only reads,
# are hard links (a full copy is 700 MB and 1.3 s; this takes 0.4 s);
# everything else, registry included, is a real copy. The desktop becomes a
# private folder instead of Wine's link to the home folder, and D: is absent.
# Without the project's prefix the test ends, as failed.
e2e_new_prefix() {
  # The project's prefix is made once (and again when Wine's loaders have
  # changed since, or wineboot left it incomplete), under a lock that its
  # maker holds.
  (WINEPREFIX=$E2E_MASTER_PREFIX WINE_HEADLESS=0 && . "$E2E_ROOT/scripts/wine-env" &&
    ensure_wine_prefix) </dev/null || { log "no Wine prefix at $E2E_MASTER_PREFIX"; exit 1; }
  local prefix entry src=$E2E_MASTER_PREFIX profile
  prefix=$(mktemp -d "$E2E_TMP/prefix.XXXX")
  cp -a "$src/dosdevices" "$src"/*.reg "$src/.update-timestamp" "$prefix/"
  mkdir -p "$prefix/drive_c/windows"
  for entry in "$src"/drive_c/*; do
    [ "${entry##*/}" = windows ] || cp -a "$entry" "$prefix/drive_c/"
  done
  for entry in "$src"/drive_c/windows/*; do
    if [ "${entry##*/}" = system32 ]; then
      # (A run's folder on another volume gets copies.)
      cp -al "$entry" "$prefix/drive_c/windows/" 2>/dev/null || cp -a "$entry" "$prefix/drive_c/windows/"
    else
      cp -a "$entry" "$prefix/drive_c/windows/"
    fi
  done
  export WINEPREFIX=$prefix
  E2E_PREFIXES+=("$prefix")
  profile=$(id -un)
  if [ -n "$E2E_WINE_USER" ]; then
    # The profile the copy holds becomes the user's, so that Windows' idea
    # of the user's folders (the desktop, the temporary folder) and Wine's
    # agree.
    mv "$prefix/drive_c/users/$profile" "$prefix/drive_c/users/$E2E_WINE_USER"
    sed -i "s/\\\\\\\\users\\\\\\\\$profile\\b/\\\\\\\\users\\\\\\\\$E2E_WINE_USER/g; s/^\"USERNAME\"=\"$profile\"/\"USERNAME\"=\"$E2E_WINE_USER\"/" \
      "$prefix"/*.reg
    profile=$E2E_WINE_USER
  fi
  E2E_USER_DIR="$prefix/drive_c/users/$profile"
  E2E_DESKTOP="$E2E_USER_DIR/Desktop"
  E2E_TEMP_DIR="$E2E_USER_DIR/Temp"
  rm -f "$E2E_DESKTOP"
  mkdir -p "$E2E_DESKTOP" "$E2E_TEMP_DIR"
  # No window manager runs on the virtual display, so Wine manages the
  # windows itself: it draws their frames and sets the keyboard focus to the
  # active window. (Left to a window manager that never answers, Wine waits
  # 2 s for it whenever a window closes.)
  printf '\n[Software\\\\Wine\\\\X11 Driver] 1700000000\n"Managed"="N"\n' >>"$prefix/user.reg"
  rm -f "$prefix/dosdevices/d:" "$prefix/dosdevices/d::"
  # Wine refuses a prefix that another user owns. The system folder's
  # files stay the project prefix's (hard links, which Wine only reads).
  [ -z "$E2E_WINE_USER" ] ||
    find "$prefix" \( -type f -links +1 \) -prune -o -print0 | xargs -0 chown -h "$E2E_WINE_USER:"
  warm_prefix
}

# --- an ordinary user ------------------------------------------------------

# Wine run as root has no access rules. Run as an ordinary Unix user, with a
# prefix of that user's own, it is refused what that user may not write, as
# Windows refuses a standard user what an administrator made.
E2E_WINE_USER=""

# e2e_as_user USER: the prefixes that e2e_new_prefix makes from now on are
# USER's, and every Windows program of this run (and its wineserver) runs as
# USER. The user is made once (a system user without a home or a login);
# the run's folder becomes the user's, so that its programs can write
# there as they do for root, and the run's clean-up stops its processes.
e2e_as_user() {
  id -u "$1" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$1" ||
    id -u "$1" >/dev/null 2>&1 || { log "no user $1"; exit 1; }
  E2E_WINE_USER=$1
  # The user must reach the run's folder and the build's programs. A
  # checkout in a folder closed to others (a home folder of mode 700)
  # cannot be: the run's folder moves to the temporary folder, and the
  # installer and the test's own programs come along (BIN, INSTALLER).
  if ! runuser -u "$1" -- test -r "$BIN/installer.exe"; then
    local moved
    moved=$(mktemp -d "${TMPDIR:-/tmp}/e2e-$E2E_NAME.XXXXXX") &&
      mkdir "$moved/bin" && cp "$BIN"/installer.exe "$BIN"/e2e_*.exe "$moved/bin/" ||
      { log "the run's folder could not be made for $1"; exit 1; }
    rm -rf "$E2E_TMP"
    E2E_TMP=$moved BIN=$moved/bin INSTALLER=$moved/bin/installer.exe
    log "the build is closed to $1: the run's folder is $E2E_TMP"
  fi
  chown "$1:" "$E2E_TMP"
}

# as_user COMMAND...: the command as the user of e2e_as_user (files the
# user makes are the user's).
as_user() { runuser -u "$E2E_WINE_USER" -- "$@"; }

# as_prefix_owner COMMAND...: the command as the owner of the current prefix,
# with the prefix, the display and a home of its own.
as_prefix_owner() {
  local owner
  owner=$(stat -c %U "$WINEPREFIX" 2>/dev/null)
  if [ -z "$owner" ] || [ "$owner" = "$(id -un)" ]; then
    "$@"
  else
    runuser -u "$owner" -- env HOME="$(dirname "$WINEPREFIX")" USER="$owner" LOGNAME="$owner" \
      WINEPREFIX="$WINEPREFIX" DISPLAY="${DISPLAY:-}" "$@"
  fi
}

# warm_prefix: brings up the prefix's desktop before a test starts its
# programs, and keeps it up until the prefix is stopped.
#
# Wine starts a prefix's desktop process (explorer.exe /desktop) when the
# first program needs it, and waits at most 10 s for it to be ready. A
# program that gives up waiting, as on a loaded machine with a cold prefix,
# gets no graphics driver: it can create no window, and the installer ends at
# once with exit code 255 (its fatal-error report cannot show a box either,
# so it writes the reason to standard error). And the desktop ends a few
# seconds after the last program: every cold start is such a race. The
# keeper, the probe program with a hidden window, makes the first start of
# the desktop and keeps it, and the wineserver, alive. When the keeper itself
# lost the race it is started once more, with a line that says so; a second
# loss, or no keeper program at all, ends the test as failed.
E2E_KEEPER_EXE=${E2E_KEEPER_EXE:-}
warm_prefix() {
  local exe=${E2E_KEEPER_EXE:-${BIN:-$E2E_ROOT/build/win64/bin}/e2e_probe.exe} attempt ready
  if [ ! -f "$exe" ]; then
    log "no keeper program at $exe: without it every start races the desktop's"
    exit 1
  fi
  for attempt in 1 2; do
    ready="$E2E_TMP/keeper-$attempt.ready"
    rm -f "$ready"
    (cd "$E2E_TMP" && win_start "keeper-$attempt" "$exe" --keeper "Z:${ready//\//\\}")
    wait_until 60 keeper_settled "keeper-$attempt" "$ready"
    [ -f "$ready" ] && return 0
    log "HARNESS RESTART in $E2E_NAME: the keeper of the prefix's desktop did not start" \
      "(exit code $(cat "$E2E_TMP/keeper-$attempt.rc" 2>/dev/null || echo "none after 60 s");" \
      "processes: $(wine_processes | xargs -r ps -o args= -p | tr '\n' ';'))"
    stop_wine
  done
  log "the prefix's desktop did not start twice"
  exit 1
}
keeper_settled() { [ -f "$2" ] || win_exited "$1"; }

# map_d FOLDER: drive D: of the current prefix becomes that folder. Wine's
# mount manager reads the drive links when it starts, so the prefix's
# processes are stopped first (which ends any program still running in it).
map_d() {
  stop_wine
  mkdir -p "$1"
  ln -sfn "$(cd "$1" && pwd)" "$WINEPREFIX/dosdevices/d:"
  warm_prefix
}
unmap_d() {
  stop_wine
  rm -f "$WINEPREFIX/dosdevices/d:"
  warm_prefix
}

# Stops every process of the current prefix and waits until they are gone:
# a program started while the old wineserver is still going away can find it
# and die with it.
# (`wineserver -w` is no help: with no server running it starts one and
# waits for it to time out.)
stop_wine() {
  as_prefix_owner wineserver -k >/dev/null 2>&1
  wait_until 20 prefix_idle || log "processes of $WINEPREFIX remain: $(wine_processes)"
}
prefix_idle() { [ -z "$(wine_processes)" ]; }

# wine_processes: the Wine processes (programs and wineserver) of the prefix.
wine_processes() {
  local pid
  for pid in $(win_pids .); do
    case $(readlink "/proc/$pid/exe" 2>/dev/null) in
      */wine*) echo "$pid" ;;
    esac
  done
}

# --- Windows programs ----------------------------------------------------

# win_start NAME EXE [ARG...]: runs the program in the background from the
# current folder; its exit code lands in $E2E_TMP/NAME.rc when it ends, its
# output (and Wine's trace) in $E2E_TMP/NAME.out. A caller may set
# E2E_DLL_OVERRIDES (further WINEDLLOVERRIDES entries) and E2E_WINEDEBUG
# (Wine's trace channels, -all unless set).
win_start() {
  local name=$1
  shift
  rm -f "$E2E_TMP/$name.rc"
  (
    as_prefix_owner env LC_ALL=zh_CN.UTF-8 WINEDEBUG="${E2E_WINEDEBUG:--all}" \
      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${E2E_DLL_OVERRIDES:+;$E2E_DLL_OVERRIDES}" \
      "$("$E2E_ROOT/scripts/wine-loader" "$1")" "$@" >"$E2E_TMP/$name.out" 2>&1 </dev/null
    echo $? >"$E2E_TMP/$name.rc.part"
    mv "$E2E_TMP/$name.rc.part" "$E2E_TMP/$name.rc"
  ) &
}

win_exited() { [ -f "$E2E_TMP/$1.rc" ]; }

# win_report NAME: why the program NAME shows no window, for the log: its
# exit code and output, the visible windows and the prefix's processes.
win_report() {
  log "$1: exit code $(cat "$E2E_TMP/$1.rc" 2>/dev/null || echo "none (running)");" \
    "output: $(head -c 2000 "$E2E_TMP/$1.out" 2>/dev/null | iconv -f GBK -t UTF-8 -c)"
  log "windows: $(list_windows)"
  log "processes of the prefix: $(wine_processes | xargs -r ps -o pid=,args= -p | tr '\n' ';')"
}

# win_wait_exit NAME TIMEOUT: prints the exit code (Wine passes the low 8 bits,
# so -1 reads 255); fails when the program is still running after TIMEOUT.
win_wait_exit() {
  wait_until "$2" win_exited "$1" || return 1
  cat "$E2E_TMP/$1.rc"
}

# win_pids PATTERN: the Linux processes of the current prefix whose command
# line holds the pattern (Wine runs each Windows process as one).
win_pids() {
  local file pid
  for file in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q -- "$1" && echo "$pid"
  done
}

# The wineserver of the current prefix, which holds the Unix file descriptors
# behind every handle of its processes.
wineserver_pid() { win_pids '^/usr/lib/wine/wineserver' | head -n 1; }

# open_dirs: the folders the current prefix's processes hold handles on.
open_dirs() {
  local pid
  pid=$(wineserver_pid) || return 1
  [ -n "$pid" ] || return 1
  find "/proc/$pid/fd" -mindepth 1 -printf '%l\n' 2>/dev/null | while read -r target; do
    [ -d "$target" ] && echo "$target"
  done
}

# --- windows of the display ----------------------------------------------

# window_named TITLE: the id of a visible window whose title is exactly TITLE
# (a UTF-8 string). `xdotool search --name` cannot match Chinese titles, so
# every window's name is compared.
window_named() {
  local id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# list_windows: the titles of the visible windows, for messages.
list_windows() {
  local id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    printf '"%s" ' "$(xdotool getwindowname "$id" 2>/dev/null)"
  done
}

# find_window TITLE TIMEOUT: waits for the window and prints its id.
find_window() {
  wait_until "$2" window_named "$1" || return 1
  window_named "$1"
}

window_gone() { ! window_named "$1" >/dev/null; }

# geometry ID: sets WIN_X, WIN_Y, WIN_W, WIN_H.
geometry() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9-]+$')"
  WIN_X=$X WIN_Y=$Y WIN_W=$WIDTH WIN_H=$HEIGHT
  [ -n "$WIN_X" ]
}

# --- mouse and keys (positions relative to the window's top-left corner) ---

# (mousemove --sync waits for a motion event, which never comes when the
# pointer already is there.)
hover() {
  local X Y
  xdotool mousemove --window "$1" "$2" "$3" || return 1
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^[XY]=[0-9-]+$')"
  wait_until 2 pointer_at $((X + $2)) $((Y + $3))
}
pointer_at() {
  local X Y
  eval "$(xdotool getmouselocation --shell | grep -E '^[XY]=[0-9-]+$')"
  [ "$X $Y" = "$1 $2" ]
}
press() { hover "$@" && xdotool mousedown 1; }
click() {
  press "$@"
  sleep 0.1
  xdotool mouseup 1
}
# key ID KEY...: the window gets the keyboard focus, as a click on it would
# give, and the keys are typed (message boxes: Return, n; Alt+F4). Keys sent
# to a window with `xdotool key --window` instead lose their release when the
# window closes on the press, and Wine then finds them held down in the next
# window that opens.
key() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null
  xdotool key "$@" 2>/dev/null
}
# close_window ID: a click into the middle of the window, which activates it,
# then Alt+F4, as a person closes a program that has another's window in
# front (Wine does not hand the focus to a window of another program when
# asked from outside).
close_window() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  [ -n "$WIDTH" ] || return 1
  click "$1" $((WIDTH / 2)) $((HEIGHT / 2))
  sleep 0.2
  type_keys alt+F4
}
# Keys typed into the window that has the focus.
type_keys() { xdotool key "$@" 2>/dev/null; }

# --- the folder-browse dialog ---------------------------------------------

BROWSE_TITLE="选择文件夹"

# browse_pick DIALOG DRIVE_DOWNS [DOWNS...]: picks a folder in the dialog as a
# person would with the keyboard, since the dialog ignores typed paths: click
# "我的电脑" (the fourth item under the desktop; positions include the frame
# and title bar that Wine draws), expand it, go down to the
# drive (C: is 1, D: is 2), then for each further level expand and go down
# DOWNS items; Return confirms. The tree is sorted by name.
browse_pick() {
  local dialog=$1 downs
  shift
  sleep 0.5 # the tree fills itself after the window appears
  click "$dialog" 95 162
  sleep 0.3
  for downs in "$@"; do
    type_keys Right
    sleep 0.3
    type_keys --delay 100 $(printf 'Down %.0s' $(seq "$downs"))
    sleep 0.3
  done
  type_keys Return
}

# browse_cancel DIALOG: the dialog's cancel button.
browse_cancel() {
  sleep 0.5
  click "$1" 328 342
}

# --- checks ---------------------------------------------------------------


# e2e_finish: the script's exit status.
e2e_finish() {
  log "screenshots in $E2E_SHOTS"
  if ((CHECK_FAILURES > 0)); then
    log "$CHECK_FAILURES check(s) failed"
    exit 1
  fi
  log "all checks passed"
  exit 0
}
