#!/usr/bin/env bash
# Checks that the includes run down the layers (and that the check catches a wrong one), then
# builds and runs every test with warnings as errors: the normal build and its install (into a
# scratch prefix, and as a Debian package), then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets' corpus replay and a
# short bounded fuzzing run, then the Windows build with the process tests under wine, then
# the DOS stub (and its checked build) with its table of cases under DOSBox.
# Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/check-layers.sh
scripts/check-layers.sh --self-test
export ZAF_WERROR=ON
cmake --workflow --preset default
scripts/test-install.sh
cmake --workflow --preset asan
cmake --workflow --preset fuzz
fuzz/run.sh --ci
scripts/test-windows.sh
scripts/test-dos.sh
