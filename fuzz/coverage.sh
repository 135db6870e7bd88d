#!/usr/bin/env bash
# Measures the source coverage that the fuzz corpora reach in the program's code (src/) and
# in the archive tool (tools/zaf-pack/), per target.
#
#   fuzz/coverage.sh [--build DIR] [CORPUS_ROOT...]
#
# Builds the targets as replay programs with clang's source coverage in DIR (default
# build-fuzz-cov in the checkout), replays fuzz/corpus/TARGET and CORPUS_ROOT/TARGET/corpus
# for every CORPUS_ROOT given (the --out directories of fuzz/run.sh), and prints llvm-cov's
# summary per target.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
build="$repo/build-fuzz-cov"
roots=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    *) roots+=("$1"); shift ;;
  esac
done

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DZAF_BUILD_TESTS=OFF -DZAF_BUILD_FUZZ=ON -DZAF_FUZZ_COVERAGE=ON >/dev/null
cmake --build "$build" >/dev/null

read -r -a targets <<<"$(sed -n 's/^set(ZAF_FUZZ_TARGETS \(.*\))$/\1/p' "$here/targets.cmake")"
for t in "${targets[@]}"; do
  inputs=("$here/corpus/$t")
  for r in "${roots[@]}"; do
    [ -d "$r/$t/corpus" ] && [ -n "$(ls -A "$r/$t/corpus")" ] && inputs+=("$r/$t/corpus")
  done
  rm -f "$build/$t".*.profraw
  LLVM_PROFILE_FILE="$build/$t.%p.profraw" "$build/fuzz/fuzz_$t" "${inputs[@]}" | tail -1
  llvm-profdata merge -sparse "$build/$t".*.profraw -o "$build/$t.profdata"
  echo "== $t"
  llvm-cov report "$build/fuzz/fuzz_$t" -instr-profile="$build/$t.profdata" \
    "$repo/src" "$repo/tools/zaf-pack" | sed -e "s|$repo/||"
done
