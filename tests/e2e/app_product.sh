# Sourced after installer.sh: a product shaped like the benchmark's
# application archive (bench/make_archives.py, app.zip), and a copy of the
# installer that carries it. Entries of some 70 KB on average, far above the
# 16 KB from which the extraction reads and inflates on several lanes.

# app_archive ZIP: writes the archive, checked as the build checks a
# payload, and ZIP.crc32, its checksum. In the order of app.zip: the
# stand-in's executable (the build's own, padded to 40 MB: a program that
# starts), 24 libraries of 0.5 to 6 MB, 3,000 resource files of a few KB in
# 400 nested folders (a quarter stored, as pictures are), 40 stored media
# files of up to 4 MB; every folder's entry before its contents, names in
# code page 936 without the UTF-8 flag, entries as Windows makes them.
# Deflated at level 1: the installer inflates any level alike, and the
# archive is made in a few seconds.
app_archive() {
  python3 - "$PAYLOAD" "$1" <<'EOF' || return 1
import random, sys, zipfile
payload, out = sys.argv[1], sys.argv[2]
rng = random.Random(3)
DATE = (2013, 7, 16, 23, 40, 38)
WORDS = ("安装 程序 archive folder entry deflate stored progress window label button "
         "juniper maple larch cedar birch alder oak hazel elm fir").split()
CATEGORIES = ("界面", "图标", "皮肤", "声音", "字体", "语言", "帮助", "插件", "配置", "模板")
SUBFOLDERS = ("按钮", "窗口", "菜单", "工具栏", "对话框", "背景", "动画", "文档")

def text(size):
    data = bytearray()
    while len(data) < size:
        data += (" ".join(rng.choice(WORDS) for _ in range(12)) + "\r\n").encode()
    return bytes(data[:size])

def code(size):
    # Blocks of text and of random bytes: it compresses about as programs do.
    data = bytearray()
    while len(data) < size:
        data += text(32768) if rng.random() < 0.5 else rng.randbytes(32768)
    return bytes(data[:size])

class Cp936Info(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode("cp936"), self.flag_bits

with zipfile.ZipFile(out, "w", compresslevel=1) as archive:
    folders = set()

    def add(name, data, stored=False):
        parts = name.split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            folder = "/".join(parts[:depth]) + "/"
            if folder not in folders:
                folders.add(folder)
                add_entry(folder, b"", True)
        add_entry(name, data, stored)

    def add_entry(name, data, stored):
        info = Cp936Info(name, DATE)
        info.create_system = 0
        info.external_attr = 0x10 if name.endswith("/") else 0x20
        info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
        archive.writestr(info, data)

    program = zipfile.ZipFile(payload).read("BrivonaJuniper.exe")
    add("BrivonaJuniper.exe", program + code(40 * 1024 * 1024 - len(program)))
    for i in range(24):
        add(f"程序库/组件{i:02d}.dll", code(rng.randint(512, 6144) * 1024))
    for i in range(3000):
        folder = (f"资源/{CATEGORIES[i % 10]}/{SUBFOLDERS[(i // 10) % 8]}/第{(i // 80) % 5}组")
        kind = i % 4
        if kind == 0:
            add(f"{folder}/说明{i:04d}.xml", text(rng.randint(200, 12 * 1024)))
        elif kind == 1:
            add(f"{folder}/数据{i:04d}.bin", code(rng.randint(200, 24 * 1024)))
        elif kind == 2:
            add(f"{folder}/图片{i:04d}.png", rng.randbytes(rng.randint(500, 16 * 1024)), True)
        else:
            add(f"{folder}/文本{i:04d}.txt", text(rng.randint(100, 4 * 1024)))
    for i in range(40):
        suffix = ("ogg", "mp4", "jpg", "png")[i % 4]
        add(f"媒体/片段{i:02d}.{suffix}", rng.randbytes(rng.randint(256, 4096) * 1024), True)
EOF
  "$MAKE_PAYLOAD" --check "$1" >/dev/null && "$MAKE_PAYLOAD" --checksum "$1" -o "$1.crc32"
}

# app_installer EXE: the archive ($APP_ZIP) and EXE, a copy of the
# installer that carries it; APP_FILES is its number of files.
app_installer() {
  local swap="$BIN/e2e_swap_payload.exe" started
  MAKE_PAYLOAD=${E2E_MAKE_PAYLOAD:-$BIN/../build-machine-tools/bin/make-payload}
  [ -f "$swap" ] && [ -x "$MAKE_PAYLOAD" ] || { log "no $swap or $MAKE_PAYLOAD"; return 1; }
  APP_ZIP="$E2E_TMP/app.zip"
  started=$(date +%s%N)
  app_archive "$APP_ZIP" || { log "the archive could not be made"; return 1; }
  win_start swap-app "$swap" "$(app_windows_path "$INSTALLER")" "$(app_windows_path "$1")" \
    "$(app_windows_path "$APP_ZIP")" "$(app_windows_path "$APP_ZIP.crc32")"
  [ "$(win_wait_exit swap-app 120)" = 0 ] ||
    { log "swap-app: exit code $(cat "$E2E_TMP/swap-app.rc" 2>/dev/null)"; return 1; }
  APP_FILES=$(python3 -c 'import sys, zipfile
print(sum(not n.endswith("/") for n in zipfile.ZipFile(sys.argv[1]).namelist()))' "$APP_ZIP")
  log "an archive of $APP_FILES files, $(($(stat -c %s "$APP_ZIP") / 1000000)) MB" \
    "($(python3 -c 'import sys, zipfile
print(sum(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()) // 1000000)' "$APP_ZIP") MB" \
    "installed), and its installer made in $((($(date +%s%N) - started) / 1000000)) ms"
}
app_windows_path() { local p; p=$(realpath -m "$1") && echo "Z:${p//\//\\}"; }

# installed_whole: every entry of the product's archive is in the
# installation folder as the archive has it; the first faults go to the log.
installed_whole() {
  local faults
  faults=$(python3 "$INSPECT" tree "$APP_ZIP" "$FOLDER") && return 0
  log "$(head -n 10 <<<"$faults")"
  return 1
}
