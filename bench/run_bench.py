#!/usr/bin/env python3
"""Times extract-zip against unzip, bsdtar and 7z, and against the floor.

Each repetition extracts every archive with every tool, in a rotating order,
into a fresh folder on the same file system; the time is the wall time of the
process and the memory its peak resident set. The floor is inflate-floor: once
inflating every entry and checking its CRC-32 in memory, on as many lanes as
the engine takes for the archive, split as the engine splits them (and again
on one lane, as the floor was measured before there were lanes), once writing the same
bytes to the same files on one thread; the sum of the first and the last is
what extract-zip is held against. Prints the tables, writes them to the report
file as Markdown (keeping what follows the report's end marker) and draws the
times as a PNG.
"""
import argparse
import functools
import os
import platform
import resource
import shutil
import statistics
import time
import zipfile
from pathlib import Path

PEERS = ("unzip", "bsdtar", "7z")
END_MARKER = "<!-- end of the make bench report -->"

# The goals: extract-zip against the fastest peer without a scanner, against
# floor + write, with the scanner stand-in at 1 ms of CPU per close, and its
# peak resident set.
PEER_GOALS = {"big.zip": 0.60, "app.zip": 0.60, "many.zip": 0.70}
FLOOR_GOAL = 1.10
SCANNER_GOALS = {"app.zip": 0.50, "many.zip": 0.50}
RSS_GOAL_MB = 32.0

# As WritePipeline::LaneCount (extract/write_pipeline.cpp): one lane per
# processor, at most four, and one alone where the entries hold less than
# 16 KB on average once inflated (folder entries counted as entries of 0
# bytes).
MAX_LANES = 4
LANE_ENTRY_BYTES = 16384


@functools.lru_cache(maxsize=None)
def lane_count(archive):
    with zipfile.ZipFile(archive) as z:
        entries = z.infolist()
    data_bytes = sum(e.file_size for e in entries)
    if not entries or data_bytes // len(entries) < LANE_ENTRY_BYTES:
        return 1
    return min(MAX_LANES, os.cpu_count() or 1)


def tools(extract_zip, floor, variants):
    table = {
        "extract-zip": lambda a, d: [extract_zip, a, d],
        "unzip": lambda a, d: ["unzip", "-q", "-o", a, "-d", d],
        "bsdtar": lambda a, d: ["bsdtar", "-xf", a, "-C", d],
        "7z": lambda a, d: ["7z", "x", "-y", "-bd", "-bb0", f"-o{d}", a],
        "floor": lambda a, d: [floor, "--lanes", str(lane_count(a)), a],
        "floor, 1 lane": lambda a, d: [floor, "--lanes", "1", a],
        "write": lambda a, d: [floor, "--write", a, d],
        "write+meta": lambda a, d: [floor, "--write-meta", a, d],
    }
    for name, path in variants:
        table[name] = lambda a, d, path=path: [path, a, d]
    return table


def run_once(command, dest, env=None):
    """Runs command once; returns its wall time and peak resident set (MB).

    The peak comes from /usr/bin/time, a small process that starts the tool:
    Linux carries a process's peak across exec, so a child of this
    interpreter would start with the interpreter's size as its peak.
    """
    os.makedirs(dest)
    peak_file = dest + ".peak"
    wrapped = ["/usr/bin/time", "-f", "%M", "-o", peak_file] + command
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(wrapped[0], wrapped, env or os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(devnull)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise SystemExit(f"{' '.join(command)} failed with exit code {code}")
    with open(peak_file) as f:
        peak_kb = int(f.read().split()[-1])
    os.remove(peak_file)
    return elapsed, peak_kb / 1024.0


def scanner_runs(args, table, variants):
    """With the scanner stand-in preloaded into every extractor: per cost,
    archive and tool the median time, interleaved as above. Returns the table
    and, for each archive with a goal, extract-zip's ratio to the fastest
    peer at 1 ms of CPU per close."""
    if not args.scanner or not args.scanner_lib:
        return "", {}
    names = ["extract-zip"] + [name for name, _ in variants] + list(PEERS)
    archives = [Path(args.archives) / f"{s}.zip" for s in args.scanner_shapes.split(",")]
    scratch = Path(args.scratch)
    scratch.mkdir(parents=True, exist_ok=True)
    goal_ratios = {}
    rows = [
        "| cost per close | archive | extract-zip s | fastest peer | its s | extract-zip / fastest peer "
        "| goal | " + " | ".join(f"{n} s" for n in names[1:]) + " |",
        "|---|---|---|---|---|---|---|" + "---|" * (len(names) - 1),
    ]
    for cost in args.scanner:
        micros, mode = cost.split(":")
        env = dict(os.environ, LD_PRELOAD=os.path.abspath(args.scanner_lib), SCANNER_US=micros,
                   SCANNER_MODE=mode)
        times = {(a.name, n): [] for a in archives for n in names}
        for rep in range(args.scanner_repetitions):
            for archive in archives:
                order = names[rep % len(names):] + names[:rep % len(names)]
                for name in order:
                    dest = scratch / f"scan-{archive.stem}-{name}-{rep}"
                    elapsed, _ = run_once(table[name](str(archive), str(dest)), str(dest), env)
                    times[(archive.name, name)].append(elapsed)
                    shutil.rmtree(dest)
        for archive in archives:
            med = {n: statistics.median(times[(archive.name, n)]) for n in names}
            fastest = min(PEERS, key=lambda n: med[n])
            goal = SCANNER_GOALS.get(archive.name)
            goal_text = ""
            if goal and float(micros) == 1000 and mode == "cpu":
                goal_text = f"≤ {goal:.2f}"
                goal_ratios[archive.name] = med["extract-zip"] / med[fastest]
            rows.append(f"| {float(micros) / 1000:g} ms {mode} | {archive.name} | "
                        f"{med['extract-zip']:.3f} | {fastest} | {med[fastest]:.3f} | "
                        f"{med['extract-zip'] / med[fastest]:.2f} | {goal_text} | " +
                        " | ".join(f"{med[n]:.3f}" for n in names[1:]) + " |")
    shutil.rmtree(scratch, ignore_errors=True)
    return "\n".join(rows), goal_ratios


def scanner_section(args, scanner_text, other_text):
    if not scanner_text:
        return ""
    return (
        "With the virus scanner's stand-in (bench/scanner_standin.c) preloaded into every "
        "extractor alike: each close of a regular file open for writing first costs the given "
        "time, as CPU work of the closing thread (cpu) or asleep (wait); "
        f"{args.scanner_repetitions} interleaved repetitions, medians:\n\n"
        f"{scanner_text}\n\n"
        f"While these runs went on, {other_text}.\n\n")


class OtherWork:
    """The processor time the rest of the machine took while the runs went on:
    all busy time (/proc/stat) less this script's and its children's."""

    def __init__(self):
        self.start = self._sample()

    @staticmethod
    def _sample():
        with open("/proc/stat") as f:
            fields = [int(x) for x in f.readline().split()[1:]]
        # user nice system idle iowait irq softirq steal: all but idle and iowait.
        busy = (sum(fields[:8]) - fields[3] - fields[4]) / os.sysconf("SC_CLK_TCK")
        ours = 0.0
        for who in (resource.RUSAGE_SELF, resource.RUSAGE_CHILDREN):
            usage = resource.getrusage(who)
            ours += usage.ru_utime + usage.ru_stime
        return time.monotonic(), busy, ours

    def text(self):
        wall0, busy0, ours0 = self.start
        wall1, busy1, ours1 = self._sample()
        other = max(0.0, (busy1 - busy0) - (ours1 - ours0))
        share = other / ((wall1 - wall0) * (os.cpu_count() or 1))
        return (f"other processes took {other:.0f} s of processor time in {wall1 - wall0:.0f} s, "
                f"{100 * share:.0f} % of the machine")


def machine_line():
    cpu = "unknown CPU"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{cpu}, {os.cpu_count()} cores, Linux {platform.release()}"


def draw(path, archives, names, times):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    not_bars = ("floor", "floor, 1 lane", "write", "write+meta")
    bars = [n for n in names if n not in not_bars]
    width = 0.8 / (len(bars) + 1)
    fig, ax = plt.subplots(figsize=(9, 4.5), dpi=100)
    for i, name in enumerate(bars):
        xs = [a + (i - len(bars) / 2) * width for a in range(len(archives))]
        medians = [statistics.median(times[(a.name, name)]) for a in archives]
        lows = [m - min(times[(a.name, name)]) for a, m in zip(archives, medians)]
        highs = [max(times[(a.name, name)]) - m for a, m in zip(archives, medians)]
        ax.bar(xs, medians, width, yerr=[lows, highs], capsize=2, label=name)
    xs = [a + (len(bars) / 2) * width for a in range(len(archives))]
    floors = [statistics.median(times[(a.name, "floor")]) for a in archives]
    writes = [statistics.median(times[(a.name, "write")]) for a in archives]
    ax.bar(xs, floors, width, color="0.35", label="floor: inflate + CRC-32, the engine's lanes")
    ax.bar(xs, writes, width, bottom=floors, color="0.7",
           label="floor: writing the files, one thread")
    ax.set_xticks([a for a in range(len(archives))],
                  [f"{a.name} ({lane_count(str(a))} lane{'s' if lane_count(str(a)) > 1 else ''})"
                   for a in archives])
    ax.set_ylabel("seconds (median; whiskers: fastest and slowest run)")
    ax.set_title("Extraction into /dev/shm, interleaved runs")
    ax.legend(fontsize=8, ncol=2)
    fig.tight_layout()
    fig.savefig(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--extract-zip", required=True)
    parser.add_argument("--floor", required=True, help="the inflate-floor program")
    parser.add_argument("--archives", required=True)
    parser.add_argument("--shapes", default="big,many,app,large")
    parser.add_argument("--scratch", default="/dev/shm/installer-bench")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--report", help="Markdown report to write")
    parser.add_argument("--plot", help="PNG plot to write")
    parser.add_argument("--command", default="make bench")
    parser.add_argument("--variant", action="append", default=[], metavar="NAME=PATH",
                        help="another extract-zip build to time alongside (experiments)")
    parser.add_argument("--scanner-lib", help="the scanner stand-in (libscanner-standin.so)")
    parser.add_argument("--scanner", action="append", default=[], metavar="MICROSECONDS:MODE",
                        help="a cost per close of a written file: cpu or wait")
    parser.add_argument("--scanner-shapes", default="app,many")
    parser.add_argument("--scanner-repetitions", type=int, default=3)
    args = parser.parse_args()

    archives = [Path(args.archives) / f"{s}.zip" for s in args.shapes.split(",")]
    variants = [tuple(v.split("=", 1)) for v in args.variant]
    table = tools(os.path.abspath(args.extract_zip), os.path.abspath(args.floor), variants)
    names = list(table)
    times = {(a.name, n): [] for a in archives for n in names}
    memory = {(a.name, n): 0.0 for a in archives for n in names}
    scratch = Path(args.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    other_work = OtherWork()
    for rep in range(args.repetitions):
        for archive in archives:
            order = names[rep % len(names):] + names[:rep % len(names)]
            for name in order:
                dest = scratch / f"{archive.stem}-{name}-{rep}"
                elapsed, peak = run_once(table[name](str(archive), str(dest)), str(dest))
                times[(archive.name, name)].append(elapsed)
                memory[(archive.name, name)] = max(memory[(archive.name, name)], peak)
                shutil.rmtree(dest)
    shutil.rmtree(scratch, ignore_errors=True)

    def median(archive, name):
        return statistics.median(times[(archive.name, name)])

    lines = [
        "| archive | tool | median s | ratio to extract-zip | peak RSS MB |",
        "|---|---|---|---|---|",
    ]
    for archive in archives:
        ours = median(archive, "extract-zip")
        for name in names:
            lines.append(f"| {archive.name} | {name} | {median(archive, name):.3f} | "
                         f"{median(archive, name) / ours:.2f} | {memory[(archive.name, name)]:.1f} |")
    summary = [
        "| archive | lanes | extract-zip s | fastest peer | its s | extract-zip / fastest peer "
        "| floor s | floor, 1 lane s | write s | floor + write s "
        "| extract-zip / (floor + write) "
        "| write+meta s | extract-zip / (floor + write+meta) | extract-zip peak RSS MB |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    goals = [
        "| goal | archive | measured | met |",
        "|---|---|---|---|",
    ]

    def goal_row(text, archive_name, met, shown):
        goals.append(f"| {text} | {archive_name} | {shown} | {'yes' if met else 'no'} |")

    for archive in archives:
        ours = median(archive, "extract-zip")
        fastest = min(PEERS, key=lambda n: median(archive, n))
        floor = median(archive, "floor") + median(archive, "write")
        peer_ratio = ours / median(archive, fastest)
        summary.append(
            f"| {archive.name} | {lane_count(str(archive))} | {ours:.3f} | {fastest} | "
            f"{median(archive, fastest):.3f} | {peer_ratio:.2f} | {median(archive, 'floor'):.3f} | "
            f"{median(archive, 'floor, 1 lane'):.3f} | {median(archive, 'write'):.3f} | "
            f"{floor:.3f} | {ours / floor:.2f} | "
            f"{median(archive, 'write+meta'):.3f} | "
            f"{ours / (median(archive, 'floor') + median(archive, 'write+meta')):.2f} | "
            f"{memory[(archive.name, 'extract-zip')]:.1f} |")
        if archive.name in PEER_GOALS:
            goal = PEER_GOALS[archive.name]
            goal_row(f"extract-zip / fastest peer ≤ {goal:.2f}", archive.name, peer_ratio <= goal,
                     f"{peer_ratio:.3f} ({fastest})")
        goal_row(f"extract-zip / (floor + write) ≤ {FLOOR_GOAL:.2f}", archive.name,
                 ours / floor <= FLOOR_GOAL, f"{ours / floor:.3f}")
    other_text = other_work.text()
    rss = max(memory[(a.name, "extract-zip")] for a in archives)
    goal_row(f"extract-zip peak RSS < {RSS_GOAL_MB:g} MB", "every archive", rss < RSS_GOAL_MB,
             f"{rss:.1f} MB")
    scanner_work = OtherWork()
    scanner_text, scanner_ratios = scanner_runs(args, table, variants)
    scanner_other_text = scanner_work.text()
    for name, ratio in scanner_ratios.items():
        goal = SCANNER_GOALS[name]
        goal_row(f"scanner 1 ms cpu per close: extract-zip / fastest peer ≤ {goal:.2f}", name,
                 ratio <= goal, f"{ratio:.3f}")
    table_text = "\n".join(lines)
    summary_text = "\n".join(summary)
    goals_text = "\n".join(goals)
    print(table_text)
    print()
    print(summary_text)
    print(f"While the runs went on, {other_text}.")
    if scanner_text:
        print()
        print(scanner_text)
        print(f"While the runs went on, {scanner_other_text}.")
    print()
    print(goals_text)
    if args.plot:
        draw(args.plot, archives, names, times)
    if not args.report:
        return
    sizes = ", ".join(f"{a.name} {a.stat().st_size / 1e6:.0f} MB" for a in archives)
    report = Path(args.report)
    kept = ""
    if report.exists():
        old = report.read_text()
        if END_MARKER in old:
            kept = old.split(END_MARKER, 1)[1]
    plot_line = ""
    if args.plot:
        plot_line = f"![Median times per archive and tool]({os.path.relpath(args.plot, report.parent)})\n\n"
    report.parent.mkdir(parents=True, exist_ok=True)
    report.write_text(
        "# Extraction benchmark\n\n"
        f"Machine: {machine_line()}.\n\n"
        f"Command: `{args.command}` ({args.repetitions} interleaved repetitions, "
        f"extraction into fresh folders under {args.scratch}; archives: {sizes}).\n\n"
        "The floor is `inflate-floor` (bench/inflate_floor.cpp): \"floor\" inflates every entry "
        "and computes its CRC-32 in memory with the same zlib, writing nothing, on as many lanes "
        "as the engine takes for the archive (\"lanes\": one per processor, at most four, one "
        "where the entries hold less than 16 KB on average), each lane a thread with its own "
        "descriptor and inflate stream taking the next entry no lane has taken yet, as the "
        "engine's lanes do; \"floor, 1 lane\" does the same on one "
        "thread, as the floor was measured before the engine had lanes; \"write\" writes the "
        "same number of bytes to the same files and folders on one thread, as the engine's "
        "writer does, inflating nothing; \"write+meta\" adds the system calls the engine "
        "makes per file on Linux besides creating and writing it (stat before; futimens, stat and "
        "chmod after).\n\n"
        f"{summary_text}\n\n"
        f"While these runs went on, {other_text} (other work on the machine makes the "
        "figures noisy).\n\n"
        f"{scanner_section(args, scanner_text, scanner_other_text)}"
        "The goals, from the figures above:\n\n"
        f"{goals_text}\n\n"
        f"{plot_line}"
        "Every run (a ratio above 1 means the tool took longer than extract-zip):\n\n"
        f"{table_text}\n\n"
        f"{END_MARKER}{kept}")


if __name__ == "__main__":
    main()
