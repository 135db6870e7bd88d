#!/usr/bin/env bash
# zaf-pack create side by side with `compress -b 15` on the same files: the time of whole runs
# (hyperfine, median), the peak memory (maximum resident set size from /usr/bin/time) and the
# compressed size, per input kind, with -j 1 and -j 8 (and a second zaf-pack, when given, for
# a before-and-after table). Besides the bench inputs it makes `replog`, one 62-byte log line
# repeated 500,000 times (31 MB).
#
# Usage: bench/create_compare.sh [--quick] [--build-dir DIR] [--kinds "text ..."] [--baseline ZAF_PACK]
#   --quick      one round of 3 runs per command instead of 10 runs after 2 warm-ups
#   --build-dir  the build to use (default: build-bench/, made with the bench preset)
#   --kinds      default: text binary zeros random mixed replog
#   --baseline   another zaf-pack (with its zaf-sfx beside it) timed beside this one as "before"
# Results: <build>/create-compare/results.md, with hyperfine's JSON beside it.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
quick=0
kinds="text binary zeros random mixed replog"
baseline=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --build-dir) build="$(mkdir -p "$2" && cd "$2" && pwd)"; shift ;;
    --kinds) kinds="$2"; shift ;;
    --baseline) baseline="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
if [ "$quick" = 1 ]; then runs=3; warmup=1; else runs=10; warmup=2; fi

. "$root/bench/setup.sh"

inputs="${ZAF_BENCH_INPUTS:-$build/inputs}"
work="$build/create-compare"
mkdir -p "$inputs" "$work/in" "$work/out"
rm -f "$work"/*.json "$work"/rows.txt
bench_kinds=""
for kind in $kinds; do [ "$kind" != replog ] && bench_kinds+=" $kind"; done
# shellcheck disable=SC2086
[ -n "$bench_kinds" ] && "$build/zaf-bench-files" "$build/zaf-sfx" "$inputs" $bench_kinds >&2
if [[ " $kinds " == *" replog "* ]] && [ ! -f "$inputs/replog.raw" ]; then
  python3 -c 'import sys; line = b"2026-12-22 10:00:00 INFO request served in 1234 ms from cache\n"
assert len(line) == 62
sys.stdout.buffer.write(line * 500000)' > "$inputs/replog.raw"
fi

pack="$build/zaf-pack"
# The commands of one kind, as name<TAB>command lines; the input goes in under a DOS name.
commands_of() {
  local in="$work/in/$1.DAT"
  printf 'create-j1\t%q create %q %q -j 1 --name X.EXE\n' "$pack" "$work/out/j1.exe" "$in"
  printf 'create-j8\t%q create %q %q -j 8 --name X.EXE\n' "$pack" "$work/out/j8.exe" "$in"
  if [ -n "$baseline" ]; then printf 'before\t%q create %q %q --name X.EXE\n' "$baseline" "$work/out/b.exe" "$in"; fi
  printf 'compress\tcompress -b 15 -c %q > %q || [ $? -eq 2 ]\n' "$in" "$work/out/c.Z"
}

peak_kib() {
  /usr/bin/time -f '%M' -o "$work/time.out" "$@" > /dev/null || true
  tail -n 1 "$work/time.out"
}

for kind in $kinds; do
  rm -f "$work/in"/*
  ln -f "$inputs/$kind.raw" "$work/in/$kind.DAT" 2>/dev/null || cp "$inputs/$kind.raw" "$work/in/$kind.DAT"
  in="$work/in/$kind.DAT"
  mapfile -t lines < <(commands_of "$kind")
  args=()
  for line in "${lines[@]}"; do args+=(-n "${line%%$'\t'*}" "${line#*$'\t'}"); done
  echo "== $kind" >&2
  hyperfine --style basic --warmup "$warmup" --runs "$runs" --export-json "$work/$kind.json" "${args[@]}" >&2
  # Sizes of the entry data (create's own report) and of compress's output; peak memory.
  j1=$("$pack" create "$work/out/j1.exe" "$in" -j 1 --name X.EXE | awk 'NR==1 {print $4}')
  j8=$("$pack" create "$work/out/j8.exe" "$in" -j 8 --name X.EXE | awk 'NR==1 {print $4}')
  cmp -s "$work/out/j1.exe" "$work/out/j8.exe" && same=yes || same=NO
  "$pack" test "$work/out/j8.exe" > /dev/null
  c=$( (compress -b 15 -c "$in" || [ $? -eq 2 ]) | wc -c)
  b=-; bm=-
  if [ -n "$baseline" ]; then
    b=$("$baseline" create "$work/out/b.exe" "$in" --name X.EXE | awk 'NR==1 {print $4}')
    bm=$(peak_kib "$baseline" create "$work/out/b.exe" "$in" --name X.EXE)
  fi
  echo "$kind $(stat -c %s "$in") $j1 $j8 $same $c $b" \
    "$(peak_kib "$pack" create "$work/out/j1.exe" "$in" -j 1 --name X.EXE)" \
    "$(peak_kib "$pack" create "$work/out/j8.exe" "$in" -j 8 --name X.EXE)" \
    "$(peak_kib compress -b 15 -c "$in")" "$bm" >> "$work/rows.txt"
done
rm -rf "$work/in" "$work/out" "$work/time.out"

python3 - "$work" <<'PY' | tee "$work/results.md"
import json, os, statistics, sys
work = sys.argv[1]
rows = [l.split() for l in open(os.path.join(work, "rows.txt"))]
def med(kind, name):
    for r in json.load(open(os.path.join(work, f"{kind}.json")))["results"]:
        if r["command"] == name:
            return statistics.median(r["times"])
    return None
print("| input | bytes | -j 1 s | -j 8 s | compress s | before s | -j1 vs compress | -j8 vs -j1 |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
for r in rows:
    k = r[0]
    t1, t8, tc, tb = med(k, "create-j1"), med(k, "create-j8"), med(k, "compress"), med(k, "before")
    print(f"| {k} | {r[1]} | {t1:.3f} | {t8:.3f} | {tc:.3f} | {tb:.3f} | {tc / t1:.2f}× | {t1 / t8:.2f}× |"
          if tb is not None else
          f"| {k} | {r[1]} | {t1:.3f} | {t8:.3f} | {tc:.3f} | - | {tc / t1:.2f}× | {t1 / t8:.2f}× |")
print()
print("| input | entry bytes | -j 8 same | compress -b 15 | ÷ compress | before | ÷ before |")
print("|---|---:|---|---:|---:|---:|---:|")
for r in rows:
    k, j1, same, c, b = r[0], int(r[2]), r[4], int(r[5]), r[6]
    extra = f"{b} | {j1 / int(b):.4f}" if b != "-" else "- | -"
    print(f"| {k} | {j1} | {same} | {c} | {j1 / c:.3f} | {extra} |")
print()
print("| input | peak KiB -j 1 | peak KiB -j 8 | compress | before |")
print("|---|---:|---:|---:|---:|")
for r in rows:
    print(f"| {r[0]} | {r[7]} | {r[8]} | {r[9]} | {r[10]} |")
PY
