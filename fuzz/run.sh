#!/usr/bin/env bash
# Runs the fuzz targets built by the fuzz preset.
#
#   fuzz/run.sh [options] TARGET SECONDS   one target (directory, lzw, sfx, pack, roundtrip)
#                                          for SECONDS
#   fuzz/run.sh [options] all SECONDS      every target in turn, SECONDS each
#   fuzz/run.sh [options] --ci             every target: replay its corpus, then 60 seconds
#
# Options:
#   --build DIR   the fuzz build directory (default: build-fuzz in the checkout)
#   --jobs N      fuzzing processes per target (libFuzzer's fork mode; default 1)
#   --out DIR     where new inputs, findings and logs go (default: DIR/fuzz-runs/<time>)
#
# Each target first replays its seed corpus (fuzz/corpus/TARGET), then fuzzes with the seeds
# and the inputs it finds (kept in OUT/TARGET/corpus, never in the checkout). A summary line
# per target gives the executions, the wall time, the coverage (edges reached of those
# instrumented) and the findings (crash-, leak-, timeout- and oom- files in OUT/TARGET).
# The exit status is 1 when any replay failed or any finding was made.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
build="$repo/build-fuzz"
jobs=1
out=""
ci=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --ci) ci=1; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) args+=("$1"); shift ;;
  esac
done

# The targets as fuzz/targets.cmake lists them.
read -r -a all_targets <<<"$(sed -n 's/^set(ZAF_FUZZ_TARGETS \(.*\))$/\1/p' "$here/targets.cmake")"
if [ "$ci" = 1 ]; then
  targets=("${all_targets[@]}")
  seconds=60
elif [ ${#args[@]} -eq 2 ]; then
  if [ "${args[0]}" = all ]; then targets=("${all_targets[@]}"); else targets=("${args[0]}"); fi
  seconds="${args[1]}"
else
  echo "usage: fuzz/run.sh [--build DIR] [--jobs N] [--out DIR] (TARGET|all) SECONDS | --ci" >&2
  exit 2
fi

[ -n "$out" ] || out="$build/fuzz-runs/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"
# Absolute: a timeout is written where the fuzzer stands, which may be a scratch directory.
out="$(cd "$out" && pwd)"

# Longest input per target: room for a directory and trailer search, for a recipe of four
# files with four literal stretches each, for streams that reach several checkpoints, for
# whole archives with a few entries.
max_len_of() {
  case "$1" in
    directory) echo 4096 ;;
    roundtrip) echo 8192 ;;
    *) echo 16384 ;;
  esac
}

failed=0
summary=()
for t in "${targets[@]}"; do
  bin="$build/fuzz/fuzz_$t"
  seeds="$here/corpus/$t"
  if [ ! -x "$bin" ]; then
    echo "no $bin: build the fuzz preset first (cmake --workflow --preset fuzz)" >&2
    exit 2
  fi
  dir="$out/$t"
  mkdir -p "$dir/corpus"

  echo "== $t: replaying $(ls "$seeds" | wc -l) seeds"
  if ! "$bin" -runs=0 "$seeds" >"$dir/replay.log" 2>&1; then
    echo "replay of $t failed; see $dir/replay.log" >&2
    tail -30 "$dir/replay.log" >&2
    failed=1
    summary+=("$(printf '%-10s replay FAILED' "$t")")
    continue
  fi

  echo "== $t: fuzzing for $seconds s with $jobs process(es)"
  flags=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len_of "$t")"
         -dict="$here/dict/zaf.dict" -artifact_prefix="$dir/" -print_final_stats=1)
  [ "$jobs" -gt 1 ] && flags+=(-fork="$jobs")
  start=$(date +%s)
  rc=0
  "$bin" "${flags[@]}" "$dir/corpus" "$seeds" >"$dir/fuzz.log" 2>&1 || rc=$?
  wall=$(( $(date +%s) - start ))

  # Executions: libFuzzer's final count, else the last status line's.
  execs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$dir/fuzz.log" | tail -1)
  [ -n "$execs" ] || execs=$(grep -E '^#[0-9]+' "$dir/fuzz.log" | tail -1 | sed 's/^#\([0-9]*\).*/\1/')
  # Coverage: one pass over the seeds and everything found, the same measure in every mode.
  "$bin" -runs=0 "$dir/corpus" "$seeds" >"$dir/coverage.log" 2>&1 || true
  cov=$(grep -oE 'cov: [0-9]+' "$dir/coverage.log" | tail -1 | grep -oE '[0-9]+' || true)
  edges=$(grep -oE 'Loaded 1 modules +\([0-9]+ inline 8-bit counters' "$dir/coverage.log" | head -1 | grep -oE '[0-9]+ inline' | grep -oE '[0-9]+' || true)
  findings=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  corpus=$(ls "$dir/corpus" | wc -l)
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    echo "$t: finding(s) in $dir (exit $rc):" >&2
    grep -E 'ERROR|finding|differ|SUMMARY' "$dir/fuzz.log" | head -20 >&2 || true
  fi
  summary+=("$(printf '%-10s execs %-10s wall %4ss  cov %s of %s edges  new inputs %s  findings %s' \
    "$t" "${execs:-?}" "$wall" "${cov:-?}" "${edges:-?}" "$corpus" "$findings")")
done

echo
echo "fuzz summary (logs and findings in $out):"
for line in "${summary[@]}"; do echo "  $line"; done
exit "$failed"
