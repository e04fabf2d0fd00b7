#!/usr/bin/env python3
"""Watches an installation's files and prints when each step was reached.

Usage: watch_phases.py STAGED_ZIP FULL_SIZE SHORTCUT [TIMEOUT_SECONDS]

Prints "ready" once it watches, then, when the shortcut exists (or the time
runs out), one line with three wall-clock times in milliseconds (the clock
of `date +%s%N`): the staged archive first exists, it has FULL_SIZE bytes,
the shortcut exists; "-" for a step not seen.

One stat() every 2 ms: a shell loop would either fork a process per look or
spin on a core the installer and the wineserver need.
"""
import os
import sys
import time


def size_of(path):
    try:
        return os.stat(path).st_size
    except OSError:
        return None


def main():
    staged, full_size, shortcut = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    timeout = float(sys.argv[4]) if len(sys.argv) > 4 else 120.0
    print("ready", flush=True)
    deadline = time.monotonic() + timeout
    seen = {"exists": None, "full": None, "shortcut": None}
    while time.monotonic() < deadline:
        now = time.time_ns() // 1_000_000
        size = size_of(staged)
        if size is not None and seen["exists"] is None:
            seen["exists"] = now
        if size == full_size and seen["full"] is None:
            seen["full"] = now
        if os.path.lexists(shortcut):
            seen["shortcut"] = now
            break
        time.sleep(0.002)
    print(" ".join("-" if seen[k] is None else str(seen[k]) for k in ("exists", "full", "shortcut")),
          flush=True)


if __name__ == "__main__":
    main()
