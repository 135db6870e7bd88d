#!/usr/bin/env bash
# zaf-pack create at each level (--fast, the default, --best) with -j 1 and -j N, side by side
# with `compress -b 15`, `gzip -1` and `gzip -6` on the same files: the time of whole runs
# (hyperfine; every round runs all commands of a kind, each round starting at another
# command, and the table takes the median of all runs), the peak memory (maximum resident
# set size from /usr/bin/time, the median of three runs) and the compressed size, per input.
# Every command runs pinned to the same processors (taskset), and the load average is noted
# before and after each round. Besides the bench inputs it makes `replog`, one 62-byte log
# line repeated 500,000 times (31 MB), and with --big `text1g`, the text input 32 times
# (1 GiB), timed in one round of one run.
#
# Usage: bench/create_compare.sh [--quick] [--big] [--build-dir DIR] [--kinds "text ..."]
#                                [--cpus LIST] [--jobs N]
#   --quick      one round of 3 runs per command instead of 3 rounds of 5 after a warm-up
#   --big        also the 1 GiB text
#   --build-dir  the build to use (default: build-bench/, made with the bench preset)
#   --kinds      default: text binary zeros random mixed replog
#   --cpus       the processors to pin to (default: 0-7)
#   --jobs       the -j of the threaded runs (default: 8)
# Results: <build>/create-compare/results.md, with hyperfine's JSON beside it.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
quick=0
big=0
kinds="text binary zeros random mixed replog"
cpus="0-7"
jobs=8
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --big) big=1 ;;
    --build-dir) build="$(mkdir -p "$2" && cd "$2" && pwd)"; shift ;;
    --kinds) kinds="$2"; shift ;;
    --cpus) cpus="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
if [ "$quick" = 1 ]; then rounds=1; runs=3; warmup=1; else rounds=3; runs=5; warmup=1; fi

. "$root/bench/setup.sh"
"$root/scripts/deps.sh" gzip >&2

inputs="${ZAF_BENCH_INPUTS:-$build/inputs}"
work="$build/create-compare"
mkdir -p "$inputs" "$work/in" "$work/out"
rm -f "$work"/*.json "$work"/rows.txt "$work"/load.txt
bench_kinds=""
for kind in $kinds; do [ "$kind" != replog ] && bench_kinds+=" $kind"; done
[ "$big" = 1 ] && [[ " $bench_kinds " != *" text "* ]] && bench_kinds+=" text"
# shellcheck disable=SC2086
[ -n "$bench_kinds" ] && "$build/zaf-bench-files" "$build/zaf-sfx" "$inputs" $bench_kinds >&2
if [[ " $kinds " == *" replog "* ]] && [ ! -f "$inputs/replog.raw" ]; then
  python3 -c 'import sys; line = b"2026-12-22 10:00:00 INFO request served in 1234 ms from cache\n"
assert len(line) == 62
sys.stdout.buffer.write(line * 500000)' > "$inputs/replog.raw"
fi
if [ "$big" = 1 ]; then
  if [ ! -f "$inputs/text1g.raw" ] || [ "$inputs/text.raw" -nt "$inputs/text1g.raw" ]; then
    for _ in $(seq 32); do cat "$inputs/text.raw"; done > "$inputs/text1g.raw"
  fi
  kinds+=" text1g"
fi

pack="$build/zaf-pack"
pin="taskset -c $cpus"
# The commands of one kind, as name<TAB>command lines; the input goes in under a DOS name.
commands_of() {
  local in="$work/in/$1.DAT" level
  for level in fast default best; do
    local flag=""
    [ "$level" = fast ] && flag="--fast"
    [ "$level" = best ] && flag="--best"
    for j in 1 "$jobs"; do
      printf '%s-j%s\t%s %q create %q %q -j %s %s --name X.EXE\n' "$level" "$j" "$pin" "$pack" \
        "$work/out/$level-j$j.exe" "$in" "$j" "$flag"
    done
  done
  printf 'compress\t%s compress -b 15 -c %q > %q || [ $? -eq 2 ]\n' "$pin" "$in" "$work/out/c.Z"
  printf 'gzip-1\t%s gzip -1 -c %q > %q\n' "$pin" "$in" "$work/out/g1.gz"
  printf 'gzip-6\t%s gzip -6 -c %q > %q\n' "$pin" "$in" "$work/out/g6.gz"
}

# Peak memory of one command, pinned, under /usr/bin/time: the median of three runs, in KiB.
peak_kib() {
  local samples=()
  for _ in 1 2 3; do
    /usr/bin/time -f '%M' -o "$work/time.out" $pin "$@" > /dev/null || true
    samples+=("$(tail -n 1 "$work/time.out")")
  done
  printf '%s\n' "${samples[@]}" | sort -n | sed -n 2p
}

load() { cut -d' ' -f1 /proc/loadavg; }

for kind in $kinds; do
  rm -f "$work/in"/*
  ln -f "$inputs/$kind.raw" "$work/in/$kind.DAT" 2>/dev/null || cp "$inputs/$kind.raw" "$work/in/$kind.DAT"
  in="$work/in/$kind.DAT"
  mapfile -t lines < <(commands_of "$kind")
  kind_rounds=$rounds kind_runs=$runs kind_warmup=$warmup
  if [ "$kind" = text1g ]; then kind_rounds=1 kind_runs=1 kind_warmup=0; fi
  n=${#lines[@]}
  for round in $(seq 1 "$kind_rounds"); do
    args=()
    for i in $(seq 0 $((n - 1))); do
      line="${lines[$(( (i + round - 1) % n ))]}"
      args+=(-n "${line%%$'\t'*}" "${line#*$'\t'}")
    done
    before=$(load)
    echo "== $kind, round $round of $kind_rounds (load average $before)" >&2
    hyperfine --style basic --warmup "$kind_warmup" --runs "$kind_runs" \
      --export-json "$work/$kind.$round.json" "${args[@]}" >&2
    echo "$kind $round $before $(load)" >> "$work/load.txt"
  done
  # Sizes: create's entry data, as it reports it, and the peers' files; the files of -j 1
  # and -j N compared; every file tested.
  row="$kind $(stat -c %s "$in")"
  for level in fast default best; do
    flag=""
    [ "$level" = fast ] && flag="--fast"
    [ "$level" = best ] && flag="--best"
    # shellcheck disable=SC2086
    size=$($pin "$pack" create "$work/out/$level-j1.exe" "$in" -j 1 $flag --name X.EXE | awk 'NR==1 {print $4}')
    # shellcheck disable=SC2086
    $pin "$pack" create "$work/out/$level-jN.exe" "$in" -j "$jobs" $flag --name X.EXE > /dev/null
    cmp -s "$work/out/$level-j1.exe" "$work/out/$level-jN.exe" && same=yes || same=NO
    $pin "$pack" test "$work/out/$level-jN.exe" > /dev/null
    if [ "$kind" = text1g ]; then
      m1=- m8=-
      [ "$level" = default ] && m1=$(peak_kib "$pack" create "$work/out/m.exe" "$in" -j 1 --name X.EXE) &&
        m8=$(peak_kib "$pack" create "$work/out/m.exe" "$in" -j "$jobs" --name X.EXE)
    else
      # shellcheck disable=SC2086
      m1=$(peak_kib "$pack" create "$work/out/m.exe" "$in" -j 1 $flag --name X.EXE)
      # shellcheck disable=SC2086
      m8=$(peak_kib "$pack" create "$work/out/m.exe" "$in" -j "$jobs" $flag --name X.EXE)
    fi
    row+=" $size $same $m1 $m8"
  done
  c=$( ($pin compress -b 15 -c "$in" || [ $? -eq 2 ]) | wc -c)
  g1=$($pin gzip -1 -c "$in" | wc -c)
  g6=$($pin gzip -6 -c "$in" | wc -c)
  row+=" $c $g1 $g6 $(peak_kib compress -b 15 -c "$in") $(peak_kib gzip -6 -c "$in")"
  echo "$row" >> "$work/rows.txt"
done
rm -rf "$work/in" "$work/out" "$work/time.out"

machine="$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n 1), $(nproc) cores, pinned to $cpus"
python3 - "$work" "$machine" "$jobs" <<'PY' | tee "$work/results.md"
import glob, json, os, statistics, sys
work, machine, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
rows = [l.split() for l in open(os.path.join(work, "rows.txt"))]
loads = [l.split() for l in open(os.path.join(work, "load.txt"))]
def med(kind, name):
    times = []
    for path in glob.glob(os.path.join(work, f"{kind}.*.json")):
        for r in json.load(open(path))["results"]:
            if r["command"] == name:
                times.extend(r["times"])
    return statistics.median(times) if times else None
levels = ["fast", "default", "best"]
print(f"Machine: {machine}. Load average before and after each round: " +
      "; ".join(f"{k} {r}: {a}–{b}" for k, r, a, b in loads) + ".")
print()
print("| input | " + " | ".join(f"{l} -j 1 | {l} -j {jobs}" for l in levels) + " | compress -b 15 | gzip -1 | gzip -6 |")
print("|---|" + "---:|" * 9)
for r in rows:
    k = r[0]
    cells = [med(k, f"{l}-j{j}") for l in levels for j in (1, jobs)] + [med(k, n) for n in ("compress", "gzip-1", "gzip-6")]
    print(f"| {k} | " + " | ".join(f"{t:.3f} s" if t is not None else "-" for t in cells) + " |")
print()
print("Speed against compress -b 15 (its time ÷ create's):")
print()
print("| input | " + " | ".join(f"{l} -j 1 | {l} -j {jobs}" for l in levels) + " |")
print("|---|" + "---:|" * 6)
for r in rows:
    k = r[0]
    tc = med(k, "compress")
    print(f"| {k} | " + " | ".join(f"{tc / med(k, f'{l}-j{j}'):.2f}×" for l in levels for j in (1, jobs)) + " |")
print()
print(f"| input | bytes | fast | default | best | -j {jobs} same | compress -b 15 | gzip -1 | gzip -6 | fast ÷ compress | default ÷ compress | best ÷ default |")
print("|---|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|")
for r in rows:
    k, size = r[0], int(r[1])
    sizes = [int(r[2 + 4 * i]) for i in range(3)]
    same = "yes" if all(r[3 + 4 * i] == "yes" for i in range(3)) else "NO"
    c, g1, g6 = int(r[14]), int(r[15]), int(r[16])
    print(f"| {k} | {size:,} | {sizes[0]:,} | {sizes[1]:,} | {sizes[2]:,} | {same} | {c:,} | {g1:,} | {g6:,} | "
          f"{sizes[0] / c:.4f} | {sizes[1] / c:.4f} | {sizes[2] / sizes[1]:.4f} |")
print()
print("| input | " + " | ".join(f"{l} -j 1 KiB | {l} -j {jobs} KiB" for l in levels) + " | compress KiB | gzip -6 KiB |")
print("|---|" + "---:|" * 8)
for r in rows:
    print(f"| {r[0]} | " + " | ".join(r[4 + 4 * i] + " | " + r[5 + 4 * i] for i in range(3)) + f" | {r[17]} | {r[18]} |")
PY
