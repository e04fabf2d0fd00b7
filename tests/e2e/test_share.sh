#!/bin/bash
# Installations into a folder on a network share, \\srv\share\prod, which the
# prefix maps to a Unix folder. The engine's own program, extract-zip.exe,
# installs there: the window's folder can only be chosen through Wine's
# folder-browse dialog, whose tree offers the drives but no network share.
# - a first installation, then one of another version over it, which moves
#   every file aside and removes the backups when it completes;
# - an installation whose last entry fails its CRC-32 puts every file of
#   the previous version back and leaves no backup folder;
# - a further installation then completes.
# Usage: test_share.sh BIN_DIR (the folder holding extract-zip.exe)
. "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: $0 BIN_DIR}" && pwd)
EXTRACT="$BIN/extract-zip.exe"
[ -f "$EXTRACT" ] || { echo "no $EXTRACT" >&2; exit 1; }
e2e_begin share
e2e_new_prefix
SHARE="$E2E_TMP/share"
FOLDER="$SHARE/prod"
DEST='\\srv\share\prod'
mkdir -p "$SHARE" "$WINEPREFIX/dosdevices/unc/srv"
ln -sfn "$SHARE" "$WINEPREFIX/dosdevices/unc/srv/share"
windows_path() { local p; p=$(realpath "$1") && echo "Z:${p//\//\\}"; }

# archive NAME VERSION [DAMAGED]: the product in version VERSION (the same
# names, other bytes), as a folder NAME and as NAME.zip; DAMAGED breaks the
# bytes of the last entry, which then fails its CRC-32 after all the others
# are in place.
archive() {
  python3 - "$E2E_TMP/$1" "$2" "${3:-}" <<'EOF'
import os, random, sys, zipfile
out, version, damaged = sys.argv[1], sys.argv[2], sys.argv[3] == "damaged"
rng = random.Random(version)


class Gbk(zipfile.ZipInfo):
    """Names in code page 936 without the UTF-8 flag, as the build packs them."""
    __slots__ = ()

    def _encodeFilenameFlags(self):
        return self.filename.encode("gbk"), self.flag_bits


names = ["BrivonaJuniper.exe"] + [f"资源/分类{i % 4}/文件{i:03d}.dat" for i in range(60)]
with zipfile.ZipFile(out + ".zip", "w", zipfile.ZIP_STORED) as z:
    # Each folder an entry of its own before its files, as the build packs them.
    folders = sorted({"/".join(name.split("/")[:i]) + "/" for name in names
                      for i in range(1, name.count("/") + 1)})
    for folder in folders:
        info = Gbk(folder, (2020, 1, 2, 3, 4, 6))
        info.external_attr = 0x10  # the folder attribute
        z.writestr(info, b"")
    for name in names:
        data = rng.randbytes(rng.randint(100, 40000))
        path = os.path.join(out, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        z.writestr(Gbk(name, (2020, 1, 2, 3, 4, 6)), data)
if damaged:
    with zipfile.ZipFile(out + ".zip") as z:
        last = z.infolist()[-1]
    with open(out + ".zip", "r+b") as f:
        f.seek(last.header_offset + 26)
        name_length, extra_length = int.from_bytes(f.read(2), "little"), int.from_bytes(f.read(2), "little")
        f.seek(last.header_offset + 30 + name_length + extra_length)
        first = f.read(1)
        f.seek(-1, 1)
        f.write(bytes([first[0] ^ 0xFF]))
EOF
}

# install RUN NAME: extract-zip.exe's exit code for NAME.zip into the share;
# its output goes to RUN.out.
install() {
  win_start "$1" "$EXTRACT" "$(windows_path "$E2E_TMP/$2.zip")" "$DEST"
  win_wait_exit "$1" 120 || echo "none (still running after 120 s)"
}
# same_as NAME: the installation folder holds exactly the files of NAME.
same_as() { diff -r "$E2E_TMP/$1" "$FOLDER" >&2; }
no_backups() { [ ! -e "$FOLDER/~bk" ]; }
# state: every file of the folder with its size, time and bytes' MD5; fails
# without the folder.
state() {
  (cd "$FOLDER" && find . -type f -printf '%p %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort)
}

archive A 1 && archive B 2 && archive BAD 3 damaged || { log "the archives could not be made"; exit 1; }

rc=$(install first A)
check "a first installation onto the share: exit code 0" [ "$rc" = 0 ]
check "a first installation onto the share: every file" same_as A

rc=$(install over B)
check "an installation over it: exit code 0 (every file moved aside)" [ "$rc" = 0 ]
check "an installation over it: every file of the new version" same_as B
check "an installation over it: no backup folder" no_backups

before=$(state) || fail "no installation folder to compare with"
rc=$(install failing BAD)
check "a failing installation over it: exit code 1" [ "$rc" = 1 ]
log "(its output ends: $(tail -n 1 "$E2E_TMP/failing.out"))"
check "a failing installation over it: every file put back, times included" \
  eval 'after=$(state) && [ "$after" = "$before" ]'
check "a failing installation over it: no backup folder" no_backups

rc=$(install further A)
check "a further installation: exit code 0" [ "$rc" = 0 ]
check "a further installation: every file" same_as A
check "a further installation: no backup folder" no_backups

e2e_finish
