#!/usr/bin/env python3
"""What an installation left in its folder, against the payload it carries.

Usage: check_installed.py snapshot FOLDER OUTPUT
       check_installed.py check FOLDER PAYLOAD_ZIP SNAPSHOT [--times]

snapshot writes the inode of every file below FOLDER (nothing when FOLDER
does not exist), to be taken before an installation.

check prints one line for each problem: a file of the payload missing, or
with other bytes (size or CRC-32); with --times, a file whose modification
time is not the entry's (its MS-DOS time taken as UTC, as the installer's
reader takes it, or its extended timestamp's); a `~bk` folder left. The last
line is the number of the payload's files that are new files since the
snapshot (another inode): our installer moves a replaced file aside and
writes a new one, so the count is the files it replaced rather than kept.
(A writer that truncates and rewrites a file in place keeps its inode.)
"""
import calendar
import os
import struct
import sys
import zipfile
import zlib
from pathlib import Path


def inodes(folder):
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            found[os.path.relpath(path, folder)] = os.lstat(path).st_ino
    return found


def entry_time(info):
    at = 0
    while at + 4 <= len(info.extra):
        tag, size = struct.unpack_from("<HH", info.extra, at)
        if tag == 0x5455 and size >= 5 and info.extra[at + 4] & 1:
            return struct.unpack_from("<I", info.extra, at + 5)[0]
        at += 4 + size
    return calendar.timegm(info.date_time + (0, 0, 0))


def crc_of(path):
    crc = 0
    with open(path, "rb") as f:
        while chunk := f.read(1 << 20):
            crc = zlib.crc32(chunk, crc)
    return crc


def check(folder, payload, snapshot, times):
    before = {}
    for line in Path(snapshot).read_text(encoding="utf-8").splitlines():
        name, inode = line.rsplit("\t", 1)
        before[name] = int(inode)
    problems = []
    new = 0
    with zipfile.ZipFile(payload, metadata_encoding="cp936") as archive:
        for info in archive.infolist():
            if info.is_dir():
                continue
            path = os.path.join(folder, info.filename)
            try:
                status = os.lstat(path)
            except OSError:
                problems.append(f"missing: {info.filename}")
                continue
            if status.st_size != info.file_size or crc_of(path) != info.CRC:
                problems.append(f"other bytes: {info.filename}")
            if times and int(status.st_mtime) != entry_time(info):
                problems.append(f"time {int(status.st_mtime)}, not {entry_time(info)}: {info.filename}")
            new += before.get(info.filename) != status.st_ino
    backups = os.path.join(folder, "~bk")
    if os.path.lexists(backups):
        problems.append(f"~bk left, {len(inodes(backups))} files in it")
    return problems, new


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "snapshot":
        found = inodes(args[1]) if os.path.isdir(args[1]) else {}
        Path(args[2]).write_text("".join(f"{name}\t{inode}\n" for name, inode in found.items()),
                                 encoding="utf-8")
    elif len(args) in (4, 5) and args[0] == "check" and args[4:] in ([], ["--times"]):
        problems, new = check(args[1], args[2], args[3], len(args) == 5)
        for line in problems[:20]:
            print(line)
        if len(problems) > 20:
            print(f"and {len(problems) - 20} more problems")
        print(new)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
