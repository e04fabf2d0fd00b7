#!/usr/bin/env python3
"""Writes the benchmark archives deterministically.

big.zip  : about 200 MB in 40 files, half compressible text, half random bytes.
many.zip : about 20,000 files of 1 to 8 KB in 200 folders, with folder entries.
app.zip  : shaped like a desktop application: a 40 MB program and 24 libraries
           whose bytes are this machine's ELF programs and libraries, about
           3,000 small resource files in nested folders, media stored without
           compression; names in code page 936 (UTF-8 flag clear).
large.zip: 24 files of 2 to 25 MB each, about 320 MB: text and machine code
           deflated, random bytes stored, in turns, so that lanes meet
           entries of very different inflating costs side by side.
Entries carry MS-DOS attributes (0x20 files, 0x10 folders) as Windows makes them.
"""
import random
import sys
import zipfile
from pathlib import Path

DATE = (2013, 7, 16, 23, 40, 38)
WORDS = ("安装 程序 archive folder entry deflate stored progress window label button "
         "juniper maple larch cedar birch alder oak hazel elm fir").split()


def file_info(name, size_hint=0):
    info = zipfile.ZipInfo(name, DATE)
    info.create_system = 0
    info.external_attr = 0x10 if name.endswith("/") else 0x20
    info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
    return info


class Cp936Info(zipfile.ZipInfo):
    """A name stored as code-page-936 bytes without the UTF-8 flag, as
    Chinese Windows tools write it."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("cp936"), self.flag_bits


def text_bytes(rng, size):
    out = bytearray()
    while len(out) < size:
        line = " ".join(rng.choice(WORDS) for _ in range(12)) + "\r\n"
        out += line.encode("utf-8")
    return bytes(out[:size])


def write_big(path):
    rng = random.Random(1)
    with zipfile.ZipFile(path, "w", compresslevel=6) as archive:
        archive.writestr(file_info("big/"), b"")
        for i in range(40):
            size = 5 * 1024 * 1024
            data = text_bytes(rng, size) if i % 2 == 0 else rng.randbytes(size)
            archive.writestr(file_info(f"big/part{i:02d}.{'txt' if i % 2 == 0 else 'bin'}"), data)


def write_many(path):
    rng = random.Random(2)
    with zipfile.ZipFile(path, "w", compresslevel=6) as archive:
        archive.writestr(file_info("tree/"), b"")
        for folder in range(200):
            archive.writestr(file_info(f"tree/d{folder:03d}/"), b"")
            for index in range(100):
                size = rng.randint(1024, 8192)
                data = text_bytes(rng, size) if index % 2 == 0 else rng.randbytes(size)
                archive.writestr(file_info(f"tree/d{folder:03d}/f{index:03d}.dat"), data)


CATEGORIES = ("界面", "图标", "皮肤", "声音", "字体", "语言", "帮助", "插件", "配置", "模板")
SUBFOLDERS = ("按钮", "窗口", "菜单", "工具栏", "对话框", "背景", "动画", "文档")


def machine_code(limit):
    """Up to limit bytes of the ELF files under /usr/lib and /usr/bin, in name
    order: real machine code, compressing as programs do."""
    out = bytearray()
    for folder in ("/usr/lib/x86_64-linux-gnu", "/usr/bin", "/usr/lib"):
        for path in sorted(Path(folder).rglob("*")):
            if len(out) >= limit:
                return bytes(out[:limit])
            try:
                if path.is_symlink() or not path.is_file():
                    continue
                with open(path, "rb") as f:
                    if f.read(4) != b"\x7fELF":
                        continue
                    f.seek(0)
                    out += f.read(limit - len(out))
            except OSError:
                continue
    if not out:
        raise SystemExit("no ELF files found for app.zip")
    while len(out) < limit:  # a small machine: repeat what there is
        out += out[:limit - len(out)]
    return bytes(out)


def app_info(name, stored=False):
    info = Cp936Info(name, DATE)
    info.create_system = 0
    info.external_attr = 0x10 if name.endswith("/") else 0x20
    info.compress_type = zipfile.ZIP_STORED if stored or name.endswith("/") else zipfile.ZIP_DEFLATED
    assert b"\\" not in name.encode("cp936")
    return info


def write_app(path):
    rng = random.Random(3)
    code = machine_code(110 * 1024 * 1024)
    at = 0

    def take(size):
        nonlocal at
        if at + size > len(code):
            at = 0
        at += size
        return code[at - size:at]

    with zipfile.ZipFile(path, "w", compresslevel=6) as archive:
        folders = set()

        def add(name, data, stored=False):
            parts = name.split("/")[:-1]
            for depth in range(1, len(parts) + 1):
                folder = "/".join(parts[:depth]) + "/"
                if folder not in folders:
                    folders.add(folder)
                    archive.writestr(app_info(folder), b"")
            archive.writestr(app_info(name, stored), data)

        add("BrivonaJuniper.exe", take(40 * 1024 * 1024))
        for i in range(24):
            add(f"程序库/组件{i:02d}.dll", take(rng.randint(512, 6144) * 1024))
        for i in range(3000):
            category = CATEGORIES[i % len(CATEGORIES)]
            sub = SUBFOLDERS[(i // len(CATEGORIES)) % len(SUBFOLDERS)]
            folder = f"资源/{category}/{sub}/第{(i // 80) % 5}组"
            kind = i % 4
            if kind == 0:
                add(f"{folder}/说明{i:04d}.xml", text_bytes(rng, rng.randint(200, 12 * 1024)))
            elif kind == 1:
                add(f"{folder}/数据{i:04d}.bin", take(rng.randint(200, 24 * 1024)))
            elif kind == 2:
                add(f"{folder}/图片{i:04d}.png", rng.randbytes(rng.randint(500, 16 * 1024)), stored=True)
            else:
                add(f"{folder}/文本{i:04d}.txt", text_bytes(rng, rng.randint(100, 4 * 1024)))
        for i in range(40):
            suffix = ("ogg", "mp4", "jpg", "png")[i % 4]
            add(f"媒体/片段{i:02d}.{suffix}", rng.randbytes(rng.randint(256, 4096) * 1024), stored=True)


def write_large(path):
    rng = random.Random(4)
    code = machine_code(25 * 1024 * 1024)
    with zipfile.ZipFile(path, "w", compresslevel=6) as archive:
        archive.writestr(file_info("large/"), b"")
        for i in range(24):
            size = rng.randint(2 * 1024, 25 * 1024) * 1024
            kind = i % 3
            if kind == 0:
                info, data = file_info(f"large/text{i:02d}.txt"), text_bytes(rng, size)
            elif kind == 1:
                start = rng.randrange(len(code) - size + 1)
                info, data = file_info(f"large/code{i:02d}.dll"), code[start:start + size]
            else:
                info, data = file_info(f"large/media{i:02d}.mp4"), rng.randbytes(size)
                info.compress_type = zipfile.ZIP_STORED
            archive.writestr(info, data)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, writer in (("big.zip", write_big), ("many.zip", write_many), ("app.zip", write_app),
                         ("large.zip", write_large)):
        target = out / name
        if not target.exists():
            partial = out / (name + ".part")
            writer(partial)
            partial.rename(target)


if __name__ == "__main__":
    main()
