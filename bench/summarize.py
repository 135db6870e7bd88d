#!/usr/bin/env python3
"""Summary of bench/compare.sh: MB/s of output per command and input kind, the ratios the
performance goals name, and the peak memory of each command, as Markdown tables."""
import argparse
import glob
import json
import os
import statistics

GOALS = [
    # (input kind, command, peer command, at least, text)
    ("text", "zaf-sfx", "compress-d", 3.0, "text compressed ≥ 3× compress -d"),
    ("binary", "zaf-sfx", "compress-d", 2.5, "binary compressed ≥ 2.5× compress -d"),
    ("zeros", "zaf-sfx", "cp", 0.6, "zeros compressed ≥ 0.6× cp"),
    ("mixed", "zaf-sfx", "compress-d", 2.0, "mixed compressed ≥ 2× compress -d"),
    ("random", "zaf-sfx", "zaf-sfx-stored", 0.9, "random compressed ≥ 0.9× the same file stored"),
    ("random", "zaf-sfx-stored", "dd", 0.8, "stored entry ≥ 0.8× dd bs=45056"),
]
COLUMNS = [("zaf-sfx", "zaf-sfx"), ("zaf-sfx-stored", "zaf-sfx stored"), ("compress-d", "compress -d"),
           ("cp", "cp"), ("dd", "dd bs=45056")]
MEMORY_SLACK_KIB = 1024


def load_times(work, kind):
    """All timing runs of every round, per command name, in seconds."""
    times = {}
    for path in sorted(glob.glob(os.path.join(work, f"{kind}.*.json"))):
        with open(path) as f:
            for result in json.load(f)["results"]:
                times.setdefault(result["command"], []).extend(result["times"])
    return times


def load_memory(work):
    memory, empty = {}, None
    with open(os.path.join(work, "peak.mem")) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "empty-program":
                empty = int(parts[1])
            else:
                memory[(parts[0], parts[1])] = int(parts[2])
    return memory, empty


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--inputs", required=True)
    ap.add_argument("--machine", required=True)
    ap.add_argument("--kinds", required=True)
    ap.add_argument("--rounds", type=int, required=True)
    ap.add_argument("--runs", type=int, required=True)
    args = ap.parse_args()
    kinds = args.kinds.split()

    median = {}  # (kind, command) -> seconds
    size = {}
    for kind in kinds:
        size[kind] = os.path.getsize(os.path.join(args.inputs, f"{kind}.raw"))
        for command, runs in load_times(args.work, kind).items():
            median[(kind, command)] = statistics.median(runs)
    memory, empty = load_memory(args.work)

    def mbps(kind, command):
        t = median.get((kind, command))
        return None if t is None else size[kind] / 1e6 / t

    def ratio(kind, command, peer):
        a, b = median.get((kind, command)), median.get((kind, peer))
        return None if a is None or b is None else b / a

    def cell(value, fmt):
        return "–" if value is None else fmt.format(value)

    used = [(c, title) for c, title in COLUMNS if any((k, c) in median for k in kinds)]
    print(f"Machine: {args.machine}. Inputs of {size[kinds[0]] >> 20} MiB each; median of "
          f"{args.rounds * args.runs} whole runs per command ({args.rounds} round(s) of {args.runs}, "
          f"the commands of a kind interleaved); MB/s of output, 1 MB = 10^6 bytes.")
    print()
    print("| input | " + " | ".join(title + " MB/s" for _, title in used) + " | zaf-sfx ÷ compress -d |")
    print("|---|" + "---:|" * (len(used) + 1))
    for kind in kinds:
        row = [cell(mbps(kind, c), "{:.0f}") for c, _ in used]
        print(f"| {kind} | " + " | ".join(row) + f" | {cell(ratio(kind, 'zaf-sfx', 'compress-d'), '{:.2f}×')} |")
    print()

    print("| goal | measured | met |")
    print("|---|---:|:---:|")
    for kind, command, peer, least, text in GOALS:
        if kind not in kinds:
            continue
        r = ratio(kind, command, peer)
        print(f"| {text} | {cell(r, '{:.2f}×')} | {'–' if r is None else ('yes' if r >= least else 'no')} |")
    against = [(ratio(k, "zaf-sfx", "compress-d"), k) for k in kinds if ratio(k, "zaf-sfx", "compress-d") is not None]
    if against:
        worst, worst_kind = min(against)
        print(f"| every input ≥ 1× compress -d | {worst:.2f}× ({worst_kind}) | {'yes' if worst >= 1 else 'no'} |")
    ours = [(v, k, c) for (k, c), v in memory.items() if c.startswith("zaf-sfx")]
    if ours and empty is not None:
        peak, peak_kind, peak_command = max(ours)
        print(f"| peak memory ≤ empty C++ program + 1 MiB | {peak - empty:+d} KiB ({peak_command}, {peak_kind}) | "
              f"{'yes' if peak - empty <= MEMORY_SLACK_KIB else 'no'} |")
    print()

    print(f"Peak memory (maximum resident set size, KiB; an empty C++ program: {empty} KiB):")
    print()
    print("| input | " + " | ".join(title for _, title in used) + " |")
    print("|---|" + "---:|" * len(used))
    for kind in kinds:
        print(f"| {kind} | " + " | ".join(cell(memory.get((kind, c)), "{}") for c, _ in used) + " |")
    print()

    print("The inputs:")
    print()
    for kind in kinds:
        note_path = os.path.join(args.inputs, f"{kind}.txt")
        if os.path.exists(note_path):
            with open(note_path) as f:
                print(f"- {f.read().strip()}")


if __name__ == "__main__":
    main()
