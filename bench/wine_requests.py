#!/usr/bin/env python3
"""Counts the requests a Windows program made to a traced wineserver.

  wine_requests.py count TRACE START END IMAGE
      The requests, by name, that threads of the processes whose image file is
      named IMAGE (case-insensitive) made between the byte offsets START and
      END of the output of `wineserver -f -d2`; one "NAME COUNT" line each,
      then "TOTAL COUNT".

  wine_requests.py table TOP LABEL FULL TINY FILES_FULL FILES_TINY [LABEL ...]
      From pairs of such counts (an installation of many files and one of
      almost none), the requests per installed file,
      (FULL - TINY) / (FILES_FULL - FILES_TINY), in total and for the TOP
      most frequent request names, one column per LABEL.

The trace names threads, not processes: a process's first thread tells its
process id in the reply to init_first_thread, and a thread made inside a
process (new_thread for the current process, handle ffffffff) belongs to its
maker. A process is the program's when get_startup_info's reply names IMAGE
as its image, or when it opens a file named IMAGE itself: a process started
from Linux has an empty startup record but opens its image to map it (and
may first have started other programs, so "the first .exe it opens" would
not do). Thread ids are used again once a thread has ended, so the trace is
read from its start and each line is counted against the process its thread
belonged to at that moment.
"""
import collections
import re
import sys

LINE = re.compile(rb"^([0-9a-f]+): ([a-z_0-9]+)(\( |\(\) = )(.*)$")
FIRST_THREAD = re.compile(rb"\bpid=([0-9a-f]+), tid=([0-9a-f]+)")
NEW_THREAD_OF_SELF = re.compile(rb"^process=ffffffff\b")
NEW_TID = re.compile(rb"\btid=([0-9a-f]+)")
IMAGE = re.compile(rb'imagepath=L"((?:[^"\\]|\\.)*)"')
OPENED = re.compile(rb'name=L"((?:[^"\\]|\\.)*)"')


def image_name(path):
    """The file name at the end of a traced path, in which a backslash is
    written doubled and a character beyond ASCII as \\xHHHH."""
    return path.rsplit(b"\\\\", 1)[-1].decode("ascii", "replace").lower()


def count(trace, start, end, image):
    instance_of_thread = {}  # thread id -> process instance
    image = image.lower()
    ours = set()  # the process instances of the program
    counts = collections.defaultdict(collections.Counter)  # instance -> name -> requests
    making_own_thread = set()  # threads whose pending new_thread is for their own process
    instances = 0
    offset = 0
    with open(trace, "rb") as f:
        for line in f:
            at = offset
            offset += len(line)
            if at >= end:
                break
            m = LINE.match(line.rstrip(b"\n"))
            if not m:
                continue
            tid, name, kind, rest = m.groups()
            if kind == b"( ":  # a request
                if name == b"init_first_thread":  # the id may have served an ended thread
                    instance_of_thread.pop(tid, None)
                if name == b"new_thread":
                    if NEW_THREAD_OF_SELF.match(rest):
                        making_own_thread.add(tid)
                    else:
                        making_own_thread.discard(tid)
                if name == b"create_file" and tid in instance_of_thread:
                    opened = OPENED.search(rest)
                    if opened and image_name(opened.group(1)) == image:
                        ours.add(instance_of_thread[tid])
                if at >= start and tid in instance_of_thread:
                    counts[instance_of_thread[tid]][name.decode()] += 1
                elif at >= start and name == b"init_first_thread":
                    counts[("pending", tid)][name.decode()] += 1
                continue
            # a reply
            if name == b"init_first_thread":
                ids = FIRST_THREAD.search(rest)
                if ids:
                    instances += 1
                    instance_of_thread[ids.group(2)] = instances
                    pending = counts.pop(("pending", tid), None)
                    if pending:
                        counts[instances].update(pending)
            elif name == b"new_thread" and tid in making_own_thread and tid in instance_of_thread:
                new = NEW_TID.search(rest)
                if new:
                    instance_of_thread[new.group(1)] = instance_of_thread[tid]
            elif name == b"get_startup_info" and tid in instance_of_thread:
                path = IMAGE.search(rest)
                if path and image_name(path.group(1)) == image:
                    ours.add(instance_of_thread[tid])
    if not ours:
        sys.exit(f"wine_requests: no process of {image} in {trace}")
    total = collections.Counter()
    for instance, names in counts.items():
        if instance in ours:
            total.update(names)
    return total


def read_counts(path):
    counts = collections.Counter()
    with open(path) as f:
        for line in f:
            name, value = line.split()
            counts[name] = int(value)
    return counts


def fixed(value):
    """Two decimals, without the "-0.00" of a count that rounds to nothing."""
    text = f"{value:.2f}"
    return "0.00" if text == "-0.00" else text


def table(top, columns):
    per_file = []
    for label, full, tiny, files_full, files_tiny in columns:
        full, tiny = read_counts(full), read_counts(tiny)
        files = int(files_full) - int(files_tiny)
        if files <= 0:
            sys.exit(f"wine_requests: {label}: the full installation has no more files than the tiny one")
        names = set(full) | set(tiny)
        per_file.append((label, {n: (full[n] - tiny[n]) / files for n in names},
                         full["TOTAL"], tiny["TOTAL"], files))
    names = collections.Counter()
    for _, values, *_ in per_file:
        for name, value in values.items():
            if name != "TOTAL":
                names[name] = max(names[name], abs(value))
    width = max(12, *(len(label) for label, *_ in per_file))
    first = 2 + max(24, *(len(name) for name in names))
    print(f"{'':<{first}}" + "".join(f"{label:>{width + 2}}" for label, *_ in per_file))
    for title, key in (("requests, full", 2), ("requests, tiny", 3), ("files, difference", 4)):
        print(f"{title:<{first}}" + "".join(f"{column[key]:>{width + 2}}" for column in per_file))
    print(f"{'requests per file':<{first}}" + "".join(f"{fixed(values['TOTAL']):>{width + 2}}"
                                                     for _, values, *_ in per_file))
    for name, _ in names.most_common(int(top)):
        print(f"  {name:<{first - 2}}" + "".join(f"{fixed(values.get(name, 0.0)):>{width + 2}}"
                                                 for _, values, *_ in per_file))


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "count":
        _, _, trace, start, end, image = sys.argv
        counts = count(trace, int(start), int(end), image)
        for name, value in counts.most_common():
            print(name, value)
        print("TOTAL", sum(counts.values()))
    elif len(sys.argv) >= 8 and sys.argv[1] == "table" and (len(sys.argv) - 3) % 5 == 0:
        args = sys.argv[3:]
        table(sys.argv[2], [args[i:i + 5] for i in range(0, len(args), 5)])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
