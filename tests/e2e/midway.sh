# Sourced after lib.sh and installer.sh and the start of the test
# (begin_installation_test), by the tests that end an installation
# part-way: two versions of a product of thousands of files, a payload with
# one large file, copies of the installer that carry them, what a run looks
# at, and the ways a person or another program ends it. The test sets
# FOLDER and LNK if the installation lands elsewhere, SHOT_AT and CLOSE_AT,
# and may set BEFORE_INSTALL, a command run with the run's name once the
# window is there and before the install button is clicked.
SWAP_PAYLOAD="$BIN/e2e_swap_payload.exe"
# The large payload's copy is made by the x86-64 build's tool wherever it is
# there (make test builds it before any Windows test runs): a 32-bit process
# cannot hold an 800 MB payload beside the copies the resource update makes
# of it in its 2 GB of address space, and the prefix runs both kinds.
LARGE_SWAP_PAYLOAD="$E2E_ROOT/build/win64/bin/e2e_swap_payload.exe"
[ -f "$LARGE_SWAP_PAYLOAD" ] || LARGE_SWAP_PAYLOAD=$SWAP_PAYLOAD
CLOSE_REQUEST="$BIN/e2e_close_request.exe"
MAKE_PAYLOAD=${E2E_MAKE_PAYLOAD:-$BIN/../build-machine-tools/bin/make-payload}
for tool in "$SWAP_PAYLOAD" "$CLOSE_REQUEST" "$MAKE_PAYLOAD"; do
  [ -f "$tool" ] || { log "no $tool"; exit 1; }
done
# How long the close takes depends on the machine's load and is only
# logged; a process still there after this long has hung.
CLOSE_LIMIT_MS=20000
# The window hides at once: within a second, on a loaded machine.
HIDE_LIMIT_MS=1000

# The hidden folder of the installation's backups and journal: backup n is
# at <n / 64>\<n % 64>.
BACKUP="~bk"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
windows_path() { local p; p=$(realpath "$1") && echo "Z:${p//\//\\}"; }

# --- the two versions and their installers -----------------------------------------
# product VERSION TIME: the folder of that version of the product, every
# file written at TIME: the stand-in's executable at the top (the version's
# name appended, so that it differs), ten libraries of a few hundred KB and
# 6,000 files in 200 folders, one in 100 of a few hundred KB, the others of
# a few KB, half text, half random bytes; names in code page 936. (Under
# Wine a fresh installation makes some 2,000 files a second: with fewer, the
# test's own steps between seeing a few hundred files and the click could
# outlast the extraction.)
product() {
  python3 - "$PAYLOAD" "$E2E_TMP/product-$1" "$1" "$2" <<'EOF'
import os, random, sys, zipfile
payload, out, version, when = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
rng = random.Random(version)
words = b"juniper larch maple cedar birch alder hazel folder entry archive window label".split()

def text(size):
    out = bytearray()
    while len(out) < size:
        out += b" ".join(rng.choice(words) for _ in range(10)) + b"\r\n"
    return bytes(out[:size])

files = {"BrivonaJuniper.exe":
         zipfile.ZipFile(payload).read("BrivonaJuniper.exe") + version.encode() * 64}
for i in range(10):
    files[f"程序库/组件{i}.dll"] = rng.randbytes(rng.randint(200, 400) * 1024)
for i in range(6000):
    folder = f"资源/分类{i % 10}/子目录{(i // 10) % 20:02d}"
    if i % 100 == 25:
        data = rng.randbytes(rng.randint(200, 400) * 1024)
    elif i % 2:
        data = rng.randbytes(rng.randint(500, 6000))
    else:
        data = text(rng.randint(500, 6000))
    files[f"{folder}/文件{i:04d}.{('txt', 'dat')[i % 2]}"] = data
for name, data in files.items():
    path = os.path.join(out, *name.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (when, when))
EOF
}

# installer_of VERSION: the product packed as the build packs a product
# folder (each entry with its file's time, so SOURCE_DATE_EPOCH must not
# apply), and a copy of the installer that carries it.
installer_of() {
  local zip="$E2E_TMP/product-$1.zip"
  env -u SOURCE_DATE_EPOCH "$MAKE_PAYLOAD" --folder "$E2E_TMP/product-$1" -o "$zip" >/dev/null &&
    "$MAKE_PAYLOAD" --checksum "$zip" -o "$zip.crc32" || return 1
  win_start "swap-$1" "$SWAP_PAYLOAD" "$(windows_path "$INSTALLER")" \
    "$(windows_path "$E2E_TMP")\\installer-$1.exe" "$(windows_path "$zip")" \
    "$(windows_path "$zip.crc32")"
  [ "$(win_wait_exit "swap-$1" 120)" = 0 ] || { log "swap-$1: exit code $(cat "$E2E_TMP/swap-$1.rc")"; return 1; }
}

# two_versions: versions A and B of the product and their installers;
# sets ZIP_A, ZIP_B, INSTALLER_A, INSTALLER_B and TOTAL (the files of each).
two_versions() {
  local started
  started=$(now_ms)
  # (Two times: make-payload gives each entry its file's time in whole
  # seconds, even ones.)
  product A 1600000000 && product B 1700000002 && installer_of A && installer_of B || return 1
  ZIP_A="$E2E_TMP/product-A.zip" ZIP_B="$E2E_TMP/product-B.zip"
  INSTALLER_A="$E2E_TMP/installer-A.exe" INSTALLER_B="$E2E_TMP/installer-B.exe"
  TOTAL=$(find "$E2E_TMP/product-A" -type f | wc -l)
  log "two versions of $TOTAL files, archives of $(($(stat -c %s "$ZIP_A") / 1000000)) MB, and their" \
    "installers made in $(($(now_ms) - started)) ms"
}


# large_installer MB: the build's payload with one more stored entry of MB
# megabytes of random bytes (BIG_ZIP), and a copy of the installer that
# carries it (INSTALLER_BIG).
large_installer() {
  BIG_ZIP="$E2E_TMP/big.zip"
  python3 - "$PAYLOAD" "$BIG_ZIP" "$1" <<'EOF' || { log "the large payload could not be made"; return 1; }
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
  win_start swap-big "$LARGE_SWAP_PAYLOAD" "$(windows_path "$INSTALLER")" \
    "$(windows_path "$E2E_TMP")\\installer-big.exe" "$(windows_path "$BIG_ZIP")" \
    "$(windows_path "$BIG_ZIP.crc32")"
  [ "$(win_wait_exit swap-big 180)" = 0 ] || { log "the large installer could not be made"; return 1; }
  INSTALLER_BIG="$E2E_TMP/installer-big.exe"
}

# --- what a run looks at ------------------------------------------------------------

# folder_state: every folder and file of the installation folder (a folder:
# its name, mode and DOS attributes; a file: also its size, modification time
# to the nanosecond and MD5; a symbolic link: what it names), then the
# desktop shortcut's size, time and MD5.
# A folder's own time is not in it: putting files back changes it, as on
# Windows.
folder_state() {
  python3 - "$FOLDER" "$LNK" <<'EOF'
import hashlib, os, sys
folder, link = sys.argv[1], sys.argv[2]

def dos_attributes(path):
    try:
        return os.getxattr(path, "user.DOSATTRIB").decode(errors="replace").strip("\0")
    except OSError:
        return "-"

def md5(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()

if not os.path.isdir(folder):
    print("no folder")
for top, folders, files in os.walk(folder):
    folders.sort()
    for name in sorted(folders) + sorted(files):
        path = os.path.join(top, name)
        st = os.lstat(path)
        line = [os.path.relpath(path, folder), oct(st.st_mode), dos_attributes(path)]
        if os.path.islink(path):
            line += ["->", os.readlink(path)]
        elif name in files:
            line += [str(st.st_size), str(st.st_mtime_ns), md5(path)]
        print(" ".join(line))
if os.path.exists(link):
    st = os.stat(link)
    print("shortcut", st.st_size, st.st_mtime_ns, md5(link))
else:
    print("no shortcut")
EOF
}
# same_state RECORD: the folder is as RECORD says; the differences go to
# the log.
same_state() {
  local now
  now=$(folder_state)
  [ "$now" = "$1" ] && return 0
  log "the folder differs from the record (- record, + now):"
  diff <(echo "$1") <(echo "$now") | grep '^[<>]' | head -n 20 | sed 's/^</-/; s/^>/+/' >&2
  return 1
}

product_files() {
  find "$FOLDER" -path "$FOLDER/$BACKUP" -prune -o -type f -print 2>/dev/null | wc -l
}
backups() { find "$FOLDER/$BACKUP" -mindepth 2 -type f 2>/dev/null | wc -l; }
journal_id() { stat -c '%i %w' "$FOLDER/$BACKUP/journal" 2>/dev/null; }
# The files an installation has made so far, as its journal lists them.
journal_files() {
  local count
  count=$(grep -c $'^F\t' "$FOLDER/$BACKUP/journal" 2>/dev/null)
  echo "${count:-0}"
}
# made N / replaced N [JOURNAL]: a fresh installation has made N files; one
# over a previous version has made N new ones where the old ones were (which
# it may have moved aside long before: the click's handles move them while
# the archive is staged). With an old journal's identity, only a new journal
# counts: an installation killed part-way leaves its journal, and the next
# one's journal begins only once it has put the previous version back.
# (Counting the old one would close it too early: during the click's checks,
# when the window takes no click, or before anything is put back.)
made() { [ "$(product_files)" -ge "$1" ]; }
# staged MB: the staging has written at least MB megabytes of tool.zip.
staged_bytes() { stat -c %s "$E2E_TEMP_DIR/tool.zip" 2>/dev/null || echo 0; }
staged() { [ "$(staged_bytes)" -ge $(($1 * 1000000)) ]; }
replaced() {
  { [ -z "${2:-}" ] || { local id; id=$(journal_id) && [ "$id" != "$2" ]; }; } &&
    [ "$(journal_files)" -ge "$1" ]
}

# start_extraction NAME EXE: the installer started, its install button
# clicked and the notice accepted.
start_extraction() {
  installer_start "$1" "$2" || return 1
  [ -z "${BEFORE_INSTALL:-}" ] || "$BEFORE_INSTALL" "$1" || return 1
  click_install
  answer_notice || { log "$1: no notice"; return 1; }
}

# point_to_close HOW / ready_to_close HOW: the installer made ready for the
# close HOW (close_midway) to take one step: for the close mark the pointer
# rests on it; for Alt+F4 the pointer rests on the window's picture, and
# the window is then activated by a click there, as a person does. (Once
# the notice has gone, Wine leaves no window of the program active, and a
# click while the click's checks still run activates nothing: the keys
# alone would reach nothing. The click comes once the staging or the
# extraction runs.)
point_to_close() {
  case $1 in
    mark) hover "$INST" "${CLOSE_MARK[@]}" ;;
    alt-f4) hover "$INST" $((LOGO_BOX[0] + LOGO_BOX[2] / 2)) $((LOGO_BOX[1] + LOGO_BOX[3] / 2)) ;;
  esac
}
ready_to_close() {
  if [ "$1" = alt-f4 ]; then
    xdotool mousedown 1
    sleep 0.05
    xdotool mouseup 1
  fi
}

# await NAME CHECK [ARGS...]: waits (at most 120 s) until the check passes
# while the installer NAME goes on; fails, with a screenshot, when the
# installer ended or prompted first. The check and the exit code's file
# are looked at every 50 ms; the windows, which takes xdotool far longer,
# about every second: the close should come soon after the check passes.
await() {
  local name=$1 polls=0 deadline=$(($(now_ms) + 120000))
  shift
  until "$@" || win_exited "$name"; do
    if (($(now_ms) > deadline)) ||
      { ((++polls % 20 == 0)) && window_named "$PROMPT_TITLE" >/dev/null; }; then
      break
    fi
    sleep 0.05
  done
  # (A check that passes only because the extraction has completed is
  # caught by what the close then leaves.)
  if win_exited "$name" || ! "$@"; then
    log "$name: never part-way (files $(product_files), backups $(backups)); windows: $(list_windows)"
    shot "$name-not-midway" >/dev/null
    return 1
  fi
}

# close_midway NAME HOW: the installer NAME, part-way, is ended: HOW is
# mark (a click on the close mark), alt-f4 (the keys), wm-close (another
# program's close request) or kill (its process killed). Then waits (at
# most 30 s) for its end, watching the screen. Sets CLOSE_MS (from the
# moment the click is released, the keys are pressed, the request is
# delivered or the kill is sent, to the process's end; each program's end is
# the time of its exit code's file), HIDE_MS (until the window was seen
# gone) and BOXES (the boxes seen meanwhile). A close request is delivered
# when the requesting program ends, right after it posted the request; its
# start, which under load can take a second of Wine's own, is not counted
# (the log gives the time from it too).
close_midway() {
  local name=$1 how=$2 start requested="" deadline ids seen id title
  case $how in
    mark)
      xdotool mousedown 1
      sleep 0.1
      start=$(date +%s%N)
      xdotool mouseup 1
      ;;
    alt-f4)
      start=$(date +%s%N)
      type_keys alt+F4
      ;;
    wm-close)
      requested=$(date +%s%N)
      win_start "$name-request" "$CLOSE_REQUEST" "$INSTALLER_TITLE"
      wait_until 30 win_exited "$name-request"
      start=$(date -r "$E2E_TMP/$name-request.rc" +%s%N 2>/dev/null || date +%s%N)
      ;;
    kill)
      start=$(date +%s%N)
      # shellcheck disable=SC2046 # one or more process ids
      kill -9 $(win_pids "${CLOSING_EXE##*/}") 2>/dev/null
      ;;
  esac
  HIDE_MS="" BOXES="" CLOSE_MS=""
  deadline=$(($(now_ms) + 30000))
  while (($(now_ms) < deadline)); do
    win_exited "$name" && break
    # The visible windows as the search found them, and when: the names of
    # the others, which take xdotool longer, only then.
    ids=$(xdotool search --onlyvisible --name '' 2>/dev/null)
    seen=$(date +%s%N)
    [ -z "$HIDE_MS" ] && ! grep -qxF "$INST" <<<"$ids" && HIDE_MS=$(((seen - start) / 1000000))
    for id in $ids; do
      [ "$id" = "$INST" ] && continue
      title=$(xdotool getwindowname "$id" 2>/dev/null)
      case $title in "$INFO_TITLE" | "$PROMPT_TITLE" | 错误) BOXES+="$title " ;; esac
    done
    sleep 0.1
  done
  if ! win_exited "$name"; then
    log "$name: still running 30 s after the close; windows: $(list_windows)"
    shot "$name-still-running" >/dev/null
    # Ended, so that the next case starts alone.
    stop_wine
    warm_prefix
    return 1
  fi
  local ended
  ended=$(date -r "$E2E_TMP/$name.rc" +%s%N)
  CLOSE_MS=$(((ended - start) / 1000000))
  [ -n "$HIDE_MS" ] || HIDE_MS=$CLOSE_MS
  log "$name ($how): the window gone after ${HIDE_MS} ms at most, the process ended" \
    "${CLOSE_MS} ms after the close${requested:+ ($(((ended - requested) / 1000000)) ms after the requesting program was started)}"
  [ "$how" = kill ] || TIMES+=("$name ($how) $CLOSE_MS ms")
}

# part_way NAME EXE HOW PROGRESS [JOURNAL]: the installer EXE started as NAME
# and ended in the way HOW (close_midway) part-way through its staging or
# extraction, as PROGRESS (made or replaced, with JOURNAL; or staged) tells;
# a screenshot shows the window part-way, another the screen after the end.
# Sets PART_WAY_COUNT to how far it was just before the close (files, or
# whole MB staged). False when it never came part-way, or did not end.
part_way() {
  local name=$1 how=$3 progress=$4 journal=${5:-} count
  CLOSING_EXE=$2
  start_extraction "$name" "$CLOSING_EXE" || return 1
  point_to_close "$how"
  await "$name" "$progress" "$SHOT_AT" "$journal" || return 1
  # The screenshot is taken while the extraction goes on, so that the close
  # still comes after a few hundred files, and done before the close, so
  # that it takes nothing from the time measured. (MIDWAY_SHOT=0 leaves it
  # out: a staging of a few hundred MB is over before a screenshot is.)
  local shooting=0
  if [ "${MIDWAY_SHOT:-1}" = 1 ]; then
    shot "$name-midway" >/dev/null &
    shooting=$!
  fi
  ready_to_close "$how"
  await "$name" "$progress" "$CLOSE_AT" "$journal" || return 1
  [ "$shooting" = 0 ] || wait_until 20 eval "! kill -0 $shooting 2>/dev/null"
  case $progress in
    made) count="$(product_files) of $TOTAL files" ;;
    staged) count="$(($(staged_bytes) / 1000000)) MB" ;;
    *) count="$(journal_files) of $TOTAL files" ;;
  esac
  PART_WAY_COUNT=${count%% *}
  close_midway "$name" "$how" || return 1
  log "$name: $count were $progress when it was ended"
  shot "$name-ended" >/dev/null
}

# check_closed LABEL NAME: what every close part-way must give.
check_closed() {
  check "$1: exit code 0" [ "$(cat "$E2E_TMP/$2.rc" 2>/dev/null)" = 0 ]
  check "$1: the process ended, not hung, after the close (${CLOSE_MS:-never} ms)" \
    [ "${CLOSE_MS:-99999}" -le "$CLOSE_LIMIT_MS" ]
  check "$1: the window hid within $HIDE_LIMIT_MS ms (${HIDE_MS:-never} ms)" \
    [ "${HIDE_MS:-99999}" -le "$HIDE_LIMIT_MS" ]
  check "$1: no box while it ended${BOXES:+ (seen: $BOXES)}" [ -z "$BOXES" ]
  check "$1: no fatal-error report" no_fatal_report "$2"
  check "$1: no tool.zip in the temporary folder or at a drive's root" no_staged_archive
}
# The fatal-error report writes its reason to standard error before its
# box, which the ending process may take away before any poll sees it.
no_fatal_report() { ! grep -aq "fatal error" "$E2E_TMP/$1.out"; }
TIMES=()
