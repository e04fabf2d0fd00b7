#!/usr/bin/env python3
"""Writes the payload of an installation that installs almost nothing: only
the program entry (BrivonaJuniper.exe, the shortcut's target) of a payload
archive, with its date, attributes and compression. Installers built around
it do everything a full installation does once (start, window, staging,
shortcut, prompt) but create one file, so that a full installation's counts
minus theirs leave what its other files cost.

Usage: make_tiny_payload.py PAYLOAD_ZIP OUTPUT_ZIP [ENTRY]
"""
import sys
import zipfile


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    entry = sys.argv[3] if len(sys.argv) > 3 else "BrivonaJuniper.exe"
    with zipfile.ZipFile(source) as archive:
        info = archive.getinfo(entry)
        data = archive.read(info)
    copy = zipfile.ZipInfo(info.filename, info.date_time)
    copy.create_system = info.create_system
    copy.external_attr = info.external_attr
    copy.compress_type = info.compress_type
    with zipfile.ZipFile(target, "w", compresslevel=6) as archive:
        archive.writestr(copy, data)


if __name__ == "__main__":
    main()
