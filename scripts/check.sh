#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets' corpus replay and a
# short bounded fuzzing run. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --workflow --preset default
cmake --workflow --preset asan
if [ -x fuzz/run.sh ]; then
  cmake --workflow --preset fuzz
  fuzz/run.sh --ci
fi
