#!/usr/bin/env bash
# Whole runs side by side: `zaf-sfx !` extracting a self-extracting file into an empty folder,
# against `compress -d -c F.Z > out` of the same data packed with `compress -b 15`, `cp` and
# `dd bs=45056` of the raw bytes, per input kind, all commands of a kind in one hyperfine
# invocation per round. Prints MB/s of output (1 MB = 10^6 bytes, from the median time), the
# ratios that the performance goals name, and the peak memory of each command (the maximum
# resident set size from /usr/bin/time) beside that of a C++ program that does nothing.
#
# Usage: bench/compare.sh [--quick] [--build-dir DIR] [--kinds "text binary ..."]
#   --quick      one round of 5 runs per command instead of 3 rounds of 10
#   --build-dir  the build to use (default: build-bench/, made with the bench preset)
#   --kinds      the input kinds to time (default: text binary zeros random mixed)
# The inputs are cached in <build>/inputs (or $ZAF_BENCH_INPUTS); the results go to
# <build>/compare/: hyperfine's JSON per kind and round, and results.md with the tables.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
quick=0
kinds="text binary zeros random mixed"
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --build-dir) build="$(mkdir -p "$2" && cd "$2" && pwd)"; shift ;;
    --kinds) kinds="$2"; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
if [ "$quick" = 1 ]; then rounds=1; runs=5; warmup=1; else rounds=3; runs=10; warmup=2; fi

# Everything but the tables goes to standard error.
. "$root/bench/setup.sh"

inputs="${ZAF_BENCH_INPUTS:-$build/inputs}"
work="$build/compare"
out="$work/out"
mkdir -p "$inputs" "$work"
rm -f "$work"/*.json "$work"/*.mem

# The self-extracting files (and the inputs, made once), then the peer's files.
# shellcheck disable=SC2086
"$build/zaf-bench-files" "$build/zaf-sfx" "$inputs" $kinds >&2
for kind in $kinds; do
  raw="$inputs/$kind.raw"
  if [ ! -f "$inputs/$kind.Z" ] || [ "$raw" -nt "$inputs/$kind.Z" ]; then
    # compress ends with status 2 when the output is larger than the input; it is written all the same.
    compress -b 15 -c "$raw" > "$inputs/$kind.Z.part" || [ $? -eq 2 ]
    mv "$inputs/$kind.Z.part" "$inputs/$kind.Z"
  fi
done

# The commands of one kind, as name<TAB>command lines; each writes into the empty folder $out.
commands_of() {
  local kind="$1" raw="$inputs/$1.raw"
  printf 'zaf-sfx\tcd %q && %q !\n' "$out" "$inputs/$kind.sfx"
  if [ "$kind" = random ]; then printf 'zaf-sfx-stored\tcd %q && %q !\n' "$out" "$inputs/random-stored.sfx"; fi
  printf 'compress-d\tcompress -d -c %q > %q\n' "$inputs/$kind.Z" "$out/out"
  printf 'cp\tcp %q %q\n' "$raw" "$out/out"
  printf 'dd\tdd if=%q of=%q bs=45056 status=none\n' "$raw" "$out/out"
}

# Peak memory of one command, run directly under /usr/bin/time (no shell in between): the
# median of five runs, in KiB.
peak_kib() {
  local samples=()
  for _ in 1 2 3 4 5; do
    rm -rf "$out" && mkdir -p "$out"
    ( cd "$out" && /usr/bin/time -f '%M' -o "$work/time.out" "$@" > "$out/out" )
    samples+=("$(tail -n 1 "$work/time.out")")
  done
  printf '%s\n' "${samples[@]}" | sort -n | sed -n 3p
}

for round in $(seq 1 "$rounds"); do
  for kind in $kinds; do
    mapfile -t lines < <(commands_of "$kind")
    # Later rounds start the list at another command, so that no command always runs first.
    n=${#lines[@]}
    args=()
    for i in $(seq 0 $((n - 1))); do
      line="${lines[$(( (i + round - 1) % n ))]}"
      args+=(-n "${line%%$'\t'*}" "${line#*$'\t'}")
    done
    echo "== $kind, round $round of $rounds" >&2
    hyperfine --style basic --warmup "$warmup" --runs "$runs" \
      --prepare "rm -rf '$out' && mkdir -p '$out'" \
      --export-json "$work/$kind.$round.json" "${args[@]}" >&2
  done
done

echo "== peak memory" >&2
{
  echo "empty-program $(peak_kib "$build/zaf-bench-empty")"
  for kind in $kinds; do
    raw="$inputs/$kind.raw"
    echo "$kind zaf-sfx $(peak_kib "$inputs/$kind.sfx" '!')"
    [ "$kind" = random ] && echo "$kind zaf-sfx-stored $(peak_kib "$inputs/random-stored.sfx" '!')"
    echo "$kind compress-d $(peak_kib compress -d -c "$inputs/$kind.Z")"
    echo "$kind cp $(peak_kib cp "$raw" "$out/copy")"
    echo "$kind dd $(peak_kib dd if="$raw" of="$out/copy" bs=45056 status=none)"
  done
} > "$work/peak.mem"
rm -rf "$out" "$work/time.out"

machine="$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n 1), $(nproc) cores,"
machine+=" $(free -g | awk '/^Mem:/ {print $2}') GB memory, $(uname -sr), output on $(stat -f -c %T "$work")"
python3 "$root/bench/summarize.py" --work "$work" --inputs "$inputs" --machine "$machine" \
  --kinds "$kinds" --rounds "$rounds" --runs "$runs" | tee "$work/results.md"
