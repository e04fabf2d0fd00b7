#!/usr/bin/env python3
"""Writes the payload of a later release from a payload archive, to time an
update over an installation of the first one.

Usage: make_update_payload.py [--seed N] [--days N] PAYLOAD_ZIP OUTPUT_ZIP KIND
  KIND  N%   N percent of the files (at least one) get new content, in turns
             the same size (one byte changed) and another size (bytes added);
        all  every file gets new content, one byte changed, the same size.

Every entry, folders included, gets a time --days later (1 by default), as a
release built with a later SOURCE_DATE_EPOCH has: the MS-DOS time of the
local header and the directory record, and the times of an extended
timestamp (0x5455) or NTFS (0x000a) extra field. Nothing else changes: the
entries keep their order, name bytes, flags, method, attributes and other
extra fields, and an unchanged file its compressed bytes. The files to change
and their changes come from a fixed seed, so the same archive gives the same
bytes every time.

The archive is read and written record by record rather than through
zipfile, which would decode the code-page-936 names and set flags of its own.
"""
import argparse
import datetime
import random
import struct
import sys
import zlib
from pathlib import Path

LOCAL = struct.Struct("<IHHHHHIIIHH")  # signature ... extra length
CENTRAL = struct.Struct("<IHHHHHHIIIHHHHHII")  # signature ... local header offset
END = struct.Struct("<IHHHHIIH")
LOCAL_SIG, CENTRAL_SIG, END_SIG = 0x04034B50, 0x02014B50, 0x06054B50
ENCRYPTED, DATA_DESCRIPTOR = 0x1, 0x8
STORED, DEFLATED = 0, 8
FILETIME_PER_SECOND = 10_000_000


def fail(message):
    sys.exit(f"make_update_payload: {message}")


def read_archive(data):
    """The entries in directory order, each a dict of its two headers' fields,
    name, extra fields, comment and compressed bytes; and the archive comment."""
    at = data.rfind(END_SIG.to_bytes(4, "little"), max(0, len(data) - 65557))
    if at < 0:
        fail("no end of central directory record")
    _, disk, _, _, count, _, offset, comment_length = END.unpack_from(data, at)
    if disk != 0 or count == 0xFFFF or offset == 0xFFFFFFFF:
        fail("a split or 64-bit archive")
    comment = data[at + END.size:at + END.size + comment_length]
    entries = []
    for _ in range(count):
        fields = CENTRAL.unpack_from(data, offset)
        if fields[0] != CENTRAL_SIG:
            fail(f"no directory record at {offset}")
        name_length, extra_length, comment_length = fields[10:13]
        start = offset + CENTRAL.size
        name = data[start:start + name_length]
        entry = {
            "central": list(fields),
            "name": name,
            "central_extra": data[start + name_length:start + name_length + extra_length],
            "comment": data[start + name_length + extra_length:
                            start + name_length + extra_length + comment_length],
        }
        offset = start + name_length + extra_length + comment_length
        flags, csize = fields[3], fields[8]
        if flags & (ENCRYPTED | DATA_DESCRIPTOR) or 0xFFFFFFFF in fields[8:10]:
            fail(f"{name!r}: encrypted, with a data descriptor or 64-bit sizes")
        local_at = fields[16]
        local = LOCAL.unpack_from(data, local_at)
        if local[0] != LOCAL_SIG:
            fail(f"{name!r}: no local header at {local_at}")
        start = local_at + LOCAL.size
        entry["local"] = list(local)
        entry["local_name"] = data[start:start + local[9]]
        entry["local_extra"] = data[start + local[9]:start + local[9] + local[10]]
        start += local[9] + local[10]
        entry["data"] = data[start:start + csize]
        entries.append(entry)
    return entries, comment


def write_archive(path, entries, comment):
    out = bytearray()
    directory = bytearray()
    for entry in entries:
        local, central = entry["local"], entry["central"]
        local[10] = len(entry["local_extra"])
        central[16] = len(out)
        out += LOCAL.pack(*local) + entry["local_name"] + entry["local_extra"] + entry["data"]
        central[11] = len(entry["central_extra"])
        directory += CENTRAL.pack(*central) + entry["name"] + entry["central_extra"] + entry["comment"]
    end = END.pack(END_SIG, 0, 0, len(entries), len(entries), len(directory), len(out), len(comment))
    partial = Path(str(path) + ".part")
    partial.write_bytes(bytes(out + directory + end + comment))
    partial.rename(path)


def later_dos(date, time, days):
    """The MS-DOS date and time words `days` later."""
    try:
        moment = datetime.datetime(1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F,
                                   time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2)
    except ValueError:
        fail(f"an MS-DOS time that is no time: date {date:#06x}, time {time:#06x}")
    moment += datetime.timedelta(days=days)
    if not 1980 <= moment.year <= 2107:
        fail(f"{moment} cannot be an MS-DOS time")
    return ((moment.year - 1980) << 9 | moment.month << 5 | moment.day,
            moment.hour << 11 | moment.minute << 5 | moment.second // 2)


def later_extra(extra, seconds):
    """The extra fields with every time of an extended timestamp or NTFS field
    `seconds` later; other fields as they are."""
    out = bytearray()
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, at)
        body = bytearray(extra[at + 4:at + 4 + size])
        if tag == 0x5455:
            # A flags byte, then as many 32-bit Unix times as the field holds
            # (the directory's copy holds the modification time alone).
            for offset in range(1, len(body) - 3, 4):
                value = struct.unpack_from("<I", body, offset)[0] + seconds
                struct.pack_into("<I", body, offset, value & 0xFFFFFFFF)
        elif tag == 0x000A:
            # Four reserved bytes, then attributes: tag 1 holds three FILETIMEs.
            offset = 4
            while offset + 4 <= len(body):
                attribute, length = struct.unpack_from("<HH", body, offset)
                if attribute == 1 and length == 24:
                    for time_at in range(offset + 4, offset + 28, 8):
                        value = struct.unpack_from("<Q", body, time_at)[0]
                        struct.pack_into("<Q", body, time_at, value + seconds * FILETIME_PER_SECOND)
                offset += 4 + length
        out += extra[at:at + 4] + body
        at += 4 + size
    return bytes(out + extra[at:])


def changed(data, rng, same_size):
    """New content: one byte changed (which always changes the CRC-32), or
    bytes added, when the size must change or there is no byte to change."""
    if same_size and data:
        at = rng.randrange(len(data))
        return data[:at] + bytes([data[at] ^ rng.randrange(1, 256)]) + data[at + 1:]
    return data + rng.randbytes(rng.randint(1, 4096))


def set_content(entry, data):
    local, central = entry["local"], entry["central"]
    method = central[4]
    if method == DEFLATED:
        packer = zlib.compressobj(6, zlib.DEFLATED, -15)
        entry["data"] = packer.compress(data) + packer.flush()
    elif method == STORED:
        entry["data"] = data
    else:
        fail(f"{entry['name']!r}: method {method}")
    crc = zlib.crc32(data)
    local[6:9] = central[7:10] = [crc, len(entry["data"]), len(data)]


def uncompressed(entry):
    method = entry["central"][4]
    data = zlib.decompress(entry["data"], -15) if method == DEFLATED else entry["data"]
    if method not in (STORED, DEFLATED) or zlib.crc32(data) != entry["central"][7]:
        fail(f"{entry['name']!r}: cannot read (method {method}) or its CRC-32 differs")
    return data


def plan(files, kind, rng):
    """{file index: same size?} for the files whose content changes."""
    if kind == "all":
        return {index: True for index in files}
    try:
        percent = float(kind.rstrip("%")) if kind.endswith("%") else -1
    except ValueError:
        percent = -1
    if not 0 < percent <= 100:
        fail(f"KIND is N% or all, not {kind}")
    count = min(len(files), max(1, round(len(files) * percent / 100)))
    chosen = rng.sample(files, count)
    return {index: turn % 2 == 0 for turn, index in enumerate(chosen)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=5)
    parser.add_argument("--days", type=int, default=1)
    parser.add_argument("payload")
    parser.add_argument("output")
    parser.add_argument("kind")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    entries, comment = read_archive(Path(args.payload).read_bytes())
    files = [i for i, entry in enumerate(entries) if not entry["name"].endswith(b"/")]
    changes = plan(files, args.kind, rng)
    for index, entry in enumerate(entries):
        local, central = entry["local"], entry["central"]
        local[5], local[4] = later_dos(local[5], local[4], args.days)
        central[6], central[5] = later_dos(central[6], central[5], args.days)
        entry["local_extra"] = later_extra(entry["local_extra"], args.days * 86400)
        entry["central_extra"] = later_extra(entry["central_extra"], args.days * 86400)
        if index in changes:
            set_content(entry, changed(uncompressed(entry), rng, changes[index]))
    write_archive(args.output, entries, comment)
    same = sum(changes.values())
    print(f"{args.output}: {len(entries)} entries, {len(files)} files, {len(changes)} changed "
          f"({same} the same size, {len(changes) - same} another), every time {args.days} day(s) later")


if __name__ == "__main__":
    main()
