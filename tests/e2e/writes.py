#!/usr/bin/env python3
"""Which of a folder's files another program writes, moves or removes.

  writes.py FOLDER READY OUT   watches every folder under FOLDER (but ~bk)
                               from the start; creates READY once it
                               watches, and on SIGTERM writes OUT: one line
                               "EVENT path" for each data write (MODIFY), a
                               rename away or onto it (MOVED_FROM, MOVED_TO),
                               a removal (DELETE) or a new file made at its
                               name (CREATE) of a file that was there at the
                               start, path relative to FOLDER; a lost event
                               (the kernel's queue overflowed) writes
                               "OVERFLOW"

A file that keeps its identity while its bytes are written again shows only
here: its inode, size and bytes stay the same. Setting a file's times or
attributes is no event of these.
"""
import ctypes
import os
import select
import signal
import struct
import sys

IN_MODIFY, IN_MOVED_FROM, IN_MOVED_TO = 0x2, 0x40, 0x80
IN_CREATE, IN_DELETE, IN_Q_OVERFLOW = 0x100, 0x200, 0x4000
EVENTS = {IN_MODIFY: "MODIFY", IN_MOVED_FROM: "MOVED_FROM", IN_MOVED_TO: "MOVED_TO",
          IN_CREATE: "CREATE", IN_DELETE: "DELETE"}
HEADER = struct.Struct("iIII")


def main(folder, ready, out):
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK)
    if fd < 0:
        raise SystemExit("inotify_init1: " + os.strerror(ctypes.get_errno()))
    watched, files = {}, set()
    mask = sum(EVENTS)
    for top, folders, names in os.walk(folder):
        folders[:] = [f for f in folders if not (top == folder and f == "~bk")]
        wd = libc.inotify_add_watch(fd, top.encode(), mask)
        if wd < 0:
            raise SystemExit(f"inotify_add_watch {top}: " + os.strerror(ctypes.get_errno()))
        watched[wd] = os.path.relpath(top, folder)
        files.update(os.path.normpath(os.path.join(watched[wd], n)) for n in names)
    open(ready, "w").close()

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    seen = []
    while True:
        try:
            readable, _, _ = select.select([fd], [], [], 0.05)
        except InterruptedError:
            readable = []
        if readable:
            data = os.read(fd, 1 << 20)
            at = 0
            while at < len(data):
                wd, event, _, length = HEADER.unpack_from(data, at)
                name = data[at + HEADER.size:at + HEADER.size + length].rstrip(b"\0").decode()
                at += HEADER.size + length
                if event & IN_Q_OVERFLOW:
                    seen.append("OVERFLOW")
                    continue
                path = os.path.normpath(os.path.join(watched.get(wd, "?"), name))
                if path in files:
                    seen += [f"{text} {path}" for bit, text in EVENTS.items() if event & bit]
        elif stop:
            break
    # Whole or not at all: the reader waits for the name.
    with open(out + ".part", "w") as f:
        f.writelines(line + "\n" for line in seen)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(*sys.argv[1:])
